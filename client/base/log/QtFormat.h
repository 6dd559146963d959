#pragma once
// Lets fmt format Qt texts and addresses as UTF-8, so log lines can take them as arguments unchanged.

#include <QHostAddress>
#include <QString>

#include <fmt/format.h>

#include <string>
#include <string_view>

template <> struct fmt::formatter<QString> : fmt::formatter<std::string_view> {
    template <typename Context> auto format(const QString& text, Context& ctx) const {
        const std::string utf8 = text.toStdString();
        return fmt::formatter<std::string_view>::format(utf8, ctx);
    }
};

template <> struct fmt::formatter<QHostAddress> : fmt::formatter<std::string_view> {
    template <typename Context> auto format(const QHostAddress& address, Context& ctx) const {
        const std::string text = address.toString().toStdString();
        return fmt::formatter<std::string_view>::format(text, ctx);
    }
};
