#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <stdexcept>

namespace delivery::chrome {

// The settings a page hands to the chrome factory, keyed by text: "title", "leadingWidth",
// "iconAppBar", "textButton", "textColor", "background", "borderColor", "onPressed".
using Options = QVariantMap;

using VoidCallback = std::function<void()>;

// A colour for each interaction state of a button.
struct StateColor {
    QColor normal, hovered, focused, pressed, disabled;

    static StateColor all(const QColor& c) { return {c, c, c, c, c}; }
};

// One side of a border: colour, width and line style (solid or none).
struct BorderSide {
    QColor color;
    qreal width = 1.0;
    Qt::PenStyle style = Qt::SolidLine;

    static BorderSide solid(const QColor& c, qreal width = 1.0) {
        return {c, width, Qt::SolidLine};
    }
};

// A missing or mistyped option is a bug in the caller, reported as std::logic_error.
template <typename T>
std::optional<T> optionalOption(const Options& options, const QString& key) {
    const auto it = options.constFind(key);
    if (it == options.cend() || !it->isValid()) return std::nullopt;
    if (it->metaType() != QMetaType::fromType<T>()) {
        throw std::logic_error("Option \"" + key.toStdString() + "\" has type " +
                               it->metaType().name() + ", expected " +
                               QMetaType::fromType<T>().name());
    }
    return it->value<T>();
}

template <typename T>
T requiredOption(const Options& options, const QString& key) {
    auto value = optionalOption<T>(options, key);
    if (!value) throw std::logic_error("Option \"" + key.toStdString() + "\" is required");
    return *value;
}

}  // namespace delivery::chrome
