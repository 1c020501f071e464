#include "programObjects.h"

#include <QCoreApplication>

#include <utility>
#include <vector>

namespace ProgramObjects {

namespace {
std::vector<std::function<void()>> &kept()
{
    static std::vector<std::function<void()>> endings;
    return endings;
}
} // namespace

void keep(std::function<void()> ending)
{
    static const bool endedWithTheApplication = [] {
        qAddPostRoutine(end);
        return true;
    }();
    Q_UNUSED(endedWithTheApplication);
    kept().push_back(std::move(ending));
}

void end()
{
    // An object made while another ends is kept behind it, and ends next.
    while (!kept().empty()) {
        const std::function<void()> ending = std::move(kept().back());
        kept().pop_back();
        ending();
    }
}

} // namespace ProgramObjects
