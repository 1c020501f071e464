#pragma once

#include "support/announcementMarkup.h"

#include <QList>
#include <QString>

// The bounds of the announcement body's sizes and styles: every size clamped to what the dialog
// can show, and only the style properties known to cost little kept.
namespace AnnouncementStyle {

// The number a size attribute starts with, at most limit (percentages at most 100); empty when
// it starts with none.
QString clampedSize(const QString &value, int limit, int least = 0);

// The tag that opens the element, with its attributes bounded (those not known left out);
// without insets, its style also without the margins, padding and indent that take room from the
// width.
QString openingTag(const QString &name, const QList<AnnouncementMarkup::Attribute> &attributes,
                   bool insets = true);

// The room the element's style takes from the width.
int styleInset(const QList<AnnouncementMarkup::Attribute> &attributes);

} // namespace AnnouncementStyle
