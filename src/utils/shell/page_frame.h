#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace delivery::shell {

class NoticeHost;

// The frame every page lives in: the header on top, a body that scrolls as a whole, a side
// drawer that the header's menu button opens over the page, and transient notices at the
// bottom. Steps registered with afterFirstFrame() run once, right after the page is first
// painted (the header is always the first thing on screen).
class PageFrame : public QWidget {
    Q_OBJECT
public:
    explicit PageFrame(QWidget* parent = nullptr);
    ~PageFrame() override;

    // The frame takes ownership of each part.
    void setHeader(QWidget* header);
    void setDrawer(QWidget* drawer);
    // The drawer is built when it is first needed: most pages on the stack never open theirs.
    void setDrawer(std::function<QWidget*()> makeDrawer);
    void setBody(QWidget* body);

    QWidget* header() const { return header_; }
    QWidget* drawer();
    QWidget* body() const { return body_; }
    QScrollArea* scrollArea() const { return scroll_; }

    void openDrawer();
    void closeDrawer();
    bool isDrawerOpen() const;

    // Shows a notice at the bottom of the page for `ms` milliseconds; notices queue up.
    void showNotice(const QString& text, int ms = 4000);
    NoticeHost* notices();

    void afterFirstFrame(std::function<void()> step);
    bool firstFrameShown() const { return firstFrameShown_; }

    // The frame that encloses a widget, found by walking up its parents.
    static PageFrame* of(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutOverlays();

    QVBoxLayout* layout_ = nullptr;
    QWidget* header_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* scrim_ = nullptr;
    QWidget* drawer_ = nullptr;
    std::function<QWidget*()> makeDrawer_;
    NoticeHost* notices_ = nullptr;
    std::vector<std::function<void()>> firstFrameSteps_;
    bool firstFrameShown_ = false;
};

}  // namespace delivery::shell
