/*
 * Assembles a page frame from a header bar showing the title and a drawer that navigates through
 * the page's context.
 */
#include "page_chrome.h"

#include "components.h"
#include "menu.h"
#include "page_frame.h"

namespace delivery {

PageFrame* makePageFrame(const PageContext& context, const Components& components,
                         const QString& title) {
    auto* frame = new PageFrame;
    frame->setHeader(components.appbar(Components::appbarOptions(title)));
    frame->setDrawer(Menu::getDrawer(context));
    return frame;
}

}  // namespace delivery
