// SPDX-License-Identifier: MIT
#include "platform/common/Format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

struct NumberSpec {
    std::size_t width = 0;
    int decimals = 0;
    bool thousands = false;
    bool alignLeft = false;
};

// Digits only; anything else (or nothing) keeps `fallback`. Capped so a silly format
// cannot ask for a gigabyte of padding.
template <class T>
T parseCount(std::string_view s, T fallback, T cap)
{
    if (s.empty())
        return fallback;
    unsigned long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return fallback;
    return v > static_cast<unsigned long>(cap) ? cap : static_cast<T>(v);
}

NumberSpec parseSpec(std::string_view spec)
{
    NumberSpec out;
    while (!spec.empty()) {
        const std::size_t comma = spec.find(',');
        std::string_view part = spec.substr(0, comma);
        spec = comma == std::string_view::npos ? std::string_view() : spec.substr(comma + 1);
        while (!part.empty() && part.front() == ' ')
            part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ')
            part.remove_suffix(1);

        if (part == "ec") {
            out.thousands = true;
        } else if (part == "al") {
            out.alignLeft = true;
        } else if (part == "ar") {
            out.alignLeft = false;
        } else if (!part.empty() && (part.front() == 'w' || part.front() == 'W')) {
            part.remove_prefix(1);
            const std::size_t dot = part.find('.');
            out.width = parseCount<std::size_t>(part.substr(0, dot), 0, 1024);
            if (dot != std::string_view::npos)
                out.decimals = parseCount<int>(part.substr(dot + 1), 0, 30);
        }
    }
    return out;
}

// Rounds the plain decimal digits of |value| (as the shortest text that reads back
// as the same double) to `decimals` places. Working on the text rounds 2.675 to
// 2.68, as someone who typed 2.675 expects, where scaling the binary value by 100
// would give 2.67.
void roundDigits(double magnitude, int decimals, std::string& intPart, std::string& fracPart)
{
    char buf[400];  // the widest double in fixed notation is about 310 digits
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t dot = text.find('.');
    intPart = std::string(text.substr(0, dot));
    fracPart = dot == std::string_view::npos ? std::string() : std::string(text.substr(dot + 1));

    const std::size_t keep = static_cast<std::size_t>(decimals);
    const bool roundUp = fracPart.size() > keep && fracPart[keep] >= '5';
    fracPart.resize(keep, '0');
    if (!roundUp)
        return;
    std::string digits = intPart + fracPart;
    std::size_t i = digits.size();
    while (i > 0) {
        --i;
        if (digits[i] != '9') {
            ++digits[i];
            break;
        }
        digits[i] = '0';
        if (i == 0)
            digits.insert(digits.begin(), '1');
    }
    intPart = digits.substr(0, digits.size() - keep);
    fracPart = digits.substr(digits.size() - keep);
}

std::string groupThousands(const std::string& digits)
{
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    const std::size_t lead = digits.size() % 3;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (i + 3 - lead) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace

std::string formatNumber(const std::string& spec, double value)
{
    const NumberSpec ns = parseSpec(spec);

    std::string body;
    if (std::isnan(value)) {
        body = "NaN";
    } else if (std::isinf(value)) {
        body = value < 0 ? "-Inf" : "Inf";
    } else {
        std::string intPart, fracPart;
        roundDigits(std::fabs(value), ns.decimals, intPart, fracPart);
        if (ns.thousands)
            intPart = groupThousands(intPart);
        // A value that rounds to zero shows no sign.
        const bool zero = intPart.find_first_not_of("0,") == std::string::npos &&
                          fracPart.find_first_not_of('0') == std::string::npos;
        if (std::signbit(value) && !zero)
            body = "-";
        body += intPart;
        if (ns.decimals > 0)
            body += '.' + fracPart;
    }

    if (body.size() >= ns.width)
        return body;
    const std::string pad(ns.width - body.size(), ' ');
    return ns.alignLeft ? body + pad : pad + body;
}

}  // namespace platform
