#pragma once

#include <QString>

namespace delivery {

class Components;
class PageFrame;
struct PageContext;

// A page frame wearing the standard chrome: the header with `title` and the drawer.
PageFrame* makePageFrame(const PageContext& context, const Components& components,
                         const QString& title);

}  // namespace delivery
