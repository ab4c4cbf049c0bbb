#pragma once

#include "utils/components.h"
#include "utils/page_context.h"
#include "utils/page_frame.h"

namespace delivery {

// The page of the route "images". So far it wears only its chrome.
class Images final : public PageFrame {
    Q_OBJECT
public:
    explicit Images(const PageContext& context, QWidget* parent = nullptr);

private:
    Components components_;
};

}  // namespace delivery
