#pragma once

#include <QTimer>

#include "images_state.h"
#include "utils/shell/page_context.h"
#include "utils/shell/page_frame.h"

namespace delivery {

// The page of the route "images", the one the application opens with: the server's images
// with their pictures and delete buttons, then the chosen local image and the buttons that
// choose and upload it.
class Images final : public shell::PageFrame {
    Q_OBJECT
public:
    explicit Images(const shell::PageContext& context, QWidget* parent = nullptr);

    ImagesState& state() { return state_; }
    const ImagesState& state() const { return state_; }
    // The part of the page that shows: the room the chosen image may take.
    QSize visiblePage() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    // Tells the list what shows of it.
    void showVisibleRows();

    ImagesState state_;
    // Deletes the rows far out of sight a moment after the list was scrolled.
    QTimer dropTimer_;
    ImageList* list_ = nullptr;
    QWidget* chosenSlot_ = nullptr;
    PictureView* chosen_ = nullptr;
    int shownChoice_ = 0;
};

}  // namespace delivery
