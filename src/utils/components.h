#pragma once

#include "utils/chrome/options.h"

class QWidget;

namespace delivery {

namespace chrome {
class StyledButton;
}

// Builds the chrome pages wear from options maps. Each call builds anew and keeps nothing.
class Components {
public:
    // Header bar: "title" (text, required), "leadingWidth" (real), "iconAppBar" (QIcon,
    // required). Yellow, 50 high, title in Roboto 22 bold.
    QWidget* appbar(const chrome::Options& options) const;

    // Page button: "textButton", "borderColor" (BorderSide) and "onPressed" required;
    // "textColor" and "background" (StateColor) optional.
    chrome::StyledButton* buttonPage(const chrome::Options& options) const;

    // Drawer button with its fixed look: "textButton" and "onPressed" required.
    chrome::StyledButton* buttonMenu(const chrome::Options& options) const;

    // The options every page button of the application uses: blue label, light fill, red
    // 1-pixel outline.
    static chrome::Options pageButtonOptions(const QString& label, chrome::VoidCallback onPressed);

    static constexpr qreal kLeadingWidth = 80.0;
    // The options every page passes to appbar().
    static chrome::Options appbarOptions(const QString& title);
};

}  // namespace delivery
