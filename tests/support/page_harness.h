#pragma once

#include <QCoreApplication>
#include <QSize>
#include <QTest>
#include <memory>
#include <optional>

#include "providers/navigation/navigation.h"
#include "utils/shell/app_env.h"
#include "utils/shell/page_context.h"
#include "utils/shell/page_frame.h"

namespace delivery::testing {

// Waits until the page's first frame was shown, then lets its after-first-frame steps run.
// False when the frame never came.
inline bool settle(shell::PageFrame* page) {
    if (!page || !QTest::qWaitForWindowExposed(page->window())) return false;
    if (!QTest::qWaitFor([&] { return page->firstFrameShown(); })) return false;
    QCoreApplication::processEvents();  // the after-first-frame steps
    return true;
}

// One page on its own, built as the route table builds it (on `env`, pushing to `navigation`),
// shown at `size` and settled. A page that never shows stops the test program.
template <typename Page>
std::unique_ptr<Page> openPage(shell::AppEnv& env, navigation::NavigationContext& navigation,
                               QSize size,
                               std::optional<navigation::RouteArgs> args = std::nullopt) {
    auto page = std::make_unique<Page>(shell::PageContext{&env, &navigation, std::move(args)});
    page->resize(size);
    page->show();
    if (!settle(page.get())) qFatal("the page never showed its first frame");
    return page;
}

}  // namespace delivery::testing
