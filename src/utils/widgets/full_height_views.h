#pragma once

#include <QListView>
#include <QTreeView>

namespace delivery::widgets {

// Item views that never scroll by themselves: they stand as tall as all their rows, so the
// page around them scrolls as a whole, while painting only the rows in sight. Rows have one
// height, which keeps lists of thousands of rows cheap to lay out. Wheel turns go to the page;
// moving the current row with the keyboard scrolls the page to it.

class FullHeightListView final : public QListView {
    Q_OBJECT
public:
    explicit FullHeightListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void fitHeightToRows();
};

class FullHeightTreeView final : public QTreeView {
    Q_OBJECT
public:
    explicit FullHeightTreeView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // Top-level rows plus the rows of every expanded one.
    int shownRowCount() const;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void fitHeightToRows();
};

}  // namespace delivery::widgets
