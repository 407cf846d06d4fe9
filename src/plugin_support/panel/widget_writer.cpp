/*
 * Keeps, per widget and property, an encoded text of what the widget last showed, and calls the
 * host only when a new encoding differs from it. Each setter encodes its value, passes it to
 * differs(), which stores it on change, and only then makes the host call. The shows_* calls store
 * an encoding with no host call. Writing items or list rows drops the stored selection, and
 * entries leave only through forget() and forget_all().
 */
#include "plugin_support/panel/widget_writer.h"

#include <cstring>
#include <vector>

namespace kelvane {
namespace {

// Every remembered content is kept as one text; numbers by their bytes,
// sequences with each part's length first, so no two contents share a text.
template <class T>
std::string bytes_of(T value) {
    // Bytes rather than values are compared, so 0.0f and -0.0f count as different contents.
    std::string out(sizeof value, '\0');
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

// The length prefix keeps "ab" then "c" apart from "a" then "bc".
void append_part(std::string& out, std::string_view part) {
    out += bytes_of(part.size());
    out.append(part);
}

// A '1' or '0' tag comes first, so a missing part differs from an empty one.
void append_optional(std::string& out, const std::optional<std::string>& part) {
    out += part ? '1' : '0';
    if (part) append_part(out, *part);
}

// The item count comes first, then each item with its length.
std::string items_text(std::span<const std::string> items) {
    std::string out = bytes_of(items.size());
    for (const std::string& item : items) append_part(out, item);
    return out;
}

// Each row's fields go in declaration order: the texts with their lengths, meta and badge tagged,
// and image and flags as raw bytes.
std::string rows_text(std::span<const PanelRow> rows) {
    std::string out = bytes_of(rows.size());
    for (const PanelRow& row : rows) {
        append_part(out, row.text);
        append_part(out, row.detail);
        append_optional(out, row.meta);
        append_optional(out, row.badge);
        out += bytes_of(row.image);
        out += bytes_of(row.flags);
    }
    return out;
}

}  // namespace

// A write to kNoWidget never differs, so it is skipped. try_emplace stores the first content of a
// key and reports it new; after that, an equal text gives false and a different one replaces the
// stored one. Example: text(w, "a") calls the host, a second text(w, "a") does not, and text(w,
// "b") does.
bool WidgetWriter::differs(WidgetHandle widget, Property property, std::string shown) {
    if (widget == kNoWidget) return false;
    auto [it, inserted] = shown_.try_emplace(Key{widget, property}, shown);
    if (inserted) return true;
    if (it->second == shown) return false;
    it->second = std::move(shown);
    return true;
}

// Overwrites whatever was stored, with no comparison and no host call.
void WidgetWriter::remember(WidgetHandle widget, Property property, std::string shown) {
    if (widget != kNoWidget) shown_[Key{widget, property}] = std::move(shown);
}

bool WidgetWriter::text(WidgetHandle widget, std::string_view text) {
    if (!differs(widget, Property::text, std::string(text))) return false;
    // The std::string copy gives the host a null-terminated text, which a string_view need not end
    // with.
    return host_.set_text(widget, std::string(text).c_str());
}

bool WidgetWriter::value(WidgetHandle widget, float value) {
    if (!differs(widget, Property::value, bytes_of(value))) return false;
    return host_.set_value(widget, value);
}

bool WidgetWriter::checked(WidgetHandle widget, bool checked) {
    if (!differs(widget, Property::checked, bytes_of(checked))) return false;
    return host_.set_checked(widget, checked ? 1 : 0);
}

bool WidgetWriter::visibility(WidgetHandle widget, int32_t mode) {
    if (!differs(widget, Property::visibility, bytes_of(mode))) return false;
    return host_.set_visibility(widget, mode);
}

bool WidgetWriter::text_color(WidgetHandle widget, uint32_t rgba) {
    if (!differs(widget, Property::text_color, bytes_of(rgba))) return false;
    return host_.set_text_color(widget, rgba);
}

bool WidgetWriter::items(WidgetHandle widget, std::span<const std::string> items) {
    if (!differs(widget, Property::items, items_text(items))) return false;
    // With the Property::selected entry gone, the next selected_index() is a first write for
    // differs() and always reaches the host.
    shown_.erase(Key{widget, Property::selected});
    std::vector<const char*> pointers;
    pointers.reserve(items.size());
    // The pointers borrow from `items`, which lives through the host call.
    for (const std::string& item : items) pointers.push_back(item.c_str());
    return host_.set_items(widget, pointers.data(), static_cast<int32_t>(pointers.size()));
}

bool WidgetWriter::selected_index(WidgetHandle widget, int32_t index) {
    if (!differs(widget, Property::selected, bytes_of(index))) return false;
    return host_.set_selected_index(widget, index);
}

bool WidgetWriter::list_rows(WidgetHandle widget, std::span<const PanelRow> rows) {
    if (!differs(widget, Property::rows, rows_text(rows))) return false;
    shown_.erase(Key{widget, Property::selection});
    std::vector<ListRow> host_rows;
    host_rows.reserve(rows.size());
    for (const PanelRow& row : rows) {
        // An absent meta or badge goes to the host as null; the last two ListRow fields are always
        // 0.
        host_rows.push_back(ListRow{row.text.c_str(), row.detail.c_str(), row.meta ? row.meta->c_str() : nullptr,
                                    row.badge ? row.badge->c_str() : nullptr, row.image, row.flags, 0, 0});
    }
    // An empty list goes to the host as a null pointer with a count of 0.
    return host_.set_list_rows(widget, host_rows.empty() ? nullptr : host_rows.data(),
                               static_cast<int32_t>(host_rows.size()));
}

bool WidgetWriter::list_selection(WidgetHandle widget, int32_t row) {
    if (!differs(widget, Property::selection, bytes_of(row))) return false;
    return host_.set_list_selection(widget, row);
}

void WidgetWriter::shows_text(WidgetHandle widget, std::string_view text) {
    remember(widget, Property::text, std::string(text));
}
void WidgetWriter::shows_value(WidgetHandle widget, float value) {
    remember(widget, Property::value, bytes_of(value));
}
void WidgetWriter::shows_checked(WidgetHandle widget, bool checked) {
    remember(widget, Property::checked, bytes_of(checked));
}
void WidgetWriter::shows_selected_index(WidgetHandle widget, int32_t index) {
    remember(widget, Property::selected, bytes_of(index));
}
void WidgetWriter::shows_list_selection(WidgetHandle widget, int32_t row) {
    remember(widget, Property::selection, bytes_of(row));
}

// Keys order by widget first and then by Property, so lower_bound at Property{} (text, the first
// enumerator) finds the widget's first entry, and the loop erases until the widget changes.
void WidgetWriter::forget(WidgetHandle widget) {
    auto it = shown_.lower_bound(Key{widget, Property{}});
    while (it != shown_.end() && it->first.first == widget) it = shown_.erase(it);
}

}  // namespace kelvane
