#pragma once

#include <QString>

namespace AnnouncementContent {

// The announcement body is rich text from the backend. The result is the body rebuilt from its
// own reading of the markup: every tag written out anew with quoted, escaped attributes, so the
// text engine sees exactly the tags checked here. An image with any source but inline data
// becomes its alt text; other references that would be fetched (a "background" attribute, a
// style that names a url or an import, a <link>) are left out, as are comments.
QString withoutFetchedResources(const QString &html);

} // namespace AnnouncementContent
