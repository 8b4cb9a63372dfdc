#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace tavrel::pdf {

// The words a page carries as its invisible text layer, as this layer sees
// them: the geometric part of the recognition's found content, so that the
// PDF layer does not depend on the recognition. Every field may be absent, as
// in the found content it mirrors; the drawing skips what is incomplete.
// Boxes have their origin at the top left with y growing downwards, in the
// units of (width, height), which are mapped onto the whole page box.
struct TextLayerBox
{
    std::optional<double> x, y, w, h;
    bool operator==(const TextLayerBox &) const = default;
};

struct TextLayerItem
{
    std::optional<QString> text;
    std::optional<TextLayerBox> box;
    std::optional<double> cf; // carried along for the owner of the found content
    bool operator==(const TextLayerItem &) const = default;
};

struct TextLayer
{
    std::optional<double> width, height;
    std::optional<std::vector<TextLayerItem>> items;
    std::optional<double> dpi; // carried along; the drawing never uses it
    bool operator==(const TextLayer &) const = default;
};

} // namespace tavrel::pdf
