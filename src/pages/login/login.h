#pragma once

#include "utils/components.h"
#include "utils/page_context.h"
#include "utils/page_frame.h"

namespace delivery {

// The page of the route "login". So far it wears only its chrome.
class Login final : public PageFrame {
    Q_OBJECT
public:
    explicit Login(const PageContext& context, QWidget* parent = nullptr);

private:
    Components components_;
};

}  // namespace delivery
