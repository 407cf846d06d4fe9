/*
 * Loads a JSON catalogue into items indexed by URI and by kind, and matches search words against
 * them. Parsing rejects unknown keys and stores each entry. After all sections are read, it
 * resolves track lists and the liked and library lists by URI. Any fault returns null with a
 * message in `error`. Matching folds ASCII case and needs each word to occur in the name, artist
 * or album.
 */
#include "dusklet/catalogue.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace kelvane::dusklet {
namespace {

using nlohmann::json;

// The order must follow the ItemKind values, since kind_name indexes by the enum and
// kind_from_name casts the index back.
constexpr std::array<const char*, kItemKindCount> kKindNames = {"track", "album", "artist", "playlist"};
// Sections in the order they are read: tracks first, since the others refer to them.
constexpr std::array<std::pair<const char*, ItemKind>, kItemKindCount> kSections = {{
    {"tracks", ItemKind::track},
    {"albums", ItemKind::album},
    {"artists", ItemKind::artist},
    {"playlists", ItemKind::playlist},
}};

char ascii_lower(char c) {
    // Only ASCII letters fold; other bytes, including UTF-8 sequences, compare as they are.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only the haystack is folded, so `needle` must already be lower case, as query_words makes it. An
// absent field never matches, while an empty needle matches any present field.
bool contains_folded(const std::optional<std::string>& haystack, const std::string& needle) {
    if (!haystack) return false;
    const std::string& h = *haystack;
    if (needle.size() > h.size()) return false;
    for (size_t i = 0; i + needle.size() <= h.size(); ++i) {
        size_t j = 0;
        while (j < needle.size() && ascii_lower(h[i + j]) == needle[j]) ++j;
        if (j == needle.size()) return true;
    }
    return false;
}

class Parser {
public:
    explicit Parser(std::string& error) : error_(error) {}

    bool fail(const std::string& where, const std::string& what) {
        error_ = "catalogue: " + where + ": " + what;
        return false;
    }

    // A missing key or a JSON null leaves `out` empty and succeeds; any other value that is not a
    // string fails.
    bool optional_text(const json& entry, const char* key, const std::string& where, std::optional<std::string>& out) {
        auto it = entry.find(key);
        if (it == entry.end() || it->is_null()) return true;
        if (!it->is_string()) return fail(where, std::string("\"") + key + "\" is not a string");
        out = it->get<std::string>();
        return true;
    }

    // Appends to `out` and accepts an empty list; an entry that is an empty string fails with its
    // index, e.g. "albums[2].tracks[0]".
    bool uri_list(const json& list, const std::string& where, std::vector<std::string>& out) {
        if (!list.is_array()) return fail(where, "not a list");
        for (size_t i = 0; i < list.size(); ++i) {
            const json& v = list[i];
            if (!v.is_string() || v.get_ref<const std::string&>().empty()) {
                return fail(where + "[" + std::to_string(i) + "]", "not a URI");
            }
            out.push_back(v.get<std::string>());
        }
        return true;
    }

    // Keys are checked before values, and "tracks" is allowed only for albums and playlists. Track
    // URIs are returned raw, to be resolved once every section is stored.
    bool entry(const json& e, ItemKind kind, const std::string& where, CatalogueItem& item,
               std::vector<std::string>& track_uris) {
        if (!e.is_object()) return fail(where, "not an object");
        bool has_tracks = kind == ItemKind::album || kind == ItemKind::playlist;
        for (auto it = e.begin(); it != e.end(); ++it) {
            const std::string& k = it.key();
            bool known = k == "uri" || k == "name" || k == "artist" || k == "album" || k == "art_url" ||
                         k == "duration_ms" || (has_tracks && k == "tracks");
            if (!known) return fail(where, "unknown key \"" + k + "\"");
        }
        auto uri = e.find("uri");
        if (uri == e.end() || !uri->is_string() || uri->get_ref<const std::string&>().empty()) {
            return fail(where, "\"uri\" is missing or not a string");
        }
        item.kind = kind;
        item.uri = uri->get<std::string>();
        if (!optional_text(e, "name", where, item.name) || !optional_text(e, "artist", where, item.artist) ||
            !optional_text(e, "album", where, item.album) || !optional_text(e, "art_url", where, item.art_url)) {
            return false;
        }
        auto duration = e.find("duration_ms");
        if (duration != e.end() && !duration->is_null()) {
            // Accepts whole numbers from 0 to 2147483647. For example 1.5 or "200" fails as not
            // whole, and 3000000000 fails as out of range.
            if (!duration->is_number_integer()) return fail(where, "\"duration_ms\" is not a whole number");
            int64_t ms = duration->get<int64_t>();
            if (ms < 0 || ms > std::numeric_limits<int32_t>::max()) {
                return fail(where, "\"duration_ms\" is out of range");
            }
            item.duration_ms = static_cast<int32_t>(ms);
        }
        auto tracks = e.find("tracks");
        if (tracks != e.end() && !uri_list(*tracks, where + ".tracks", track_uris)) return false;
        return true;
    }

private:
    std::string& error_;
};

}  // namespace

const char* kind_name(ItemKind kind) {
    return kKindNames[static_cast<size_t>(kind)];
}

std::optional<ItemKind> kind_from_name(std::string_view name) {
    for (size_t i = 0; i < kKindNames.size(); ++i) {
        if (name == kKindNames[i]) return static_cast<ItemKind>(i);
    }
    return std::nullopt;
}

std::shared_ptr<const Catalogue> Catalogue::empty() {
    return std::make_shared<const Catalogue>();
}

std::shared_ptr<const Catalogue> Catalogue::parse(std::string_view text, std::string& error) {
    // With exceptions off, invalid JSON gives a discarded value instead of throwing.
    json doc = json::parse(text.begin(), text.end(), nullptr, false);
    Parser p(error);
    if (doc.is_discarded()) {
        p.fail("text", "not valid JSON");
        return nullptr;
    }
    if (!doc.is_object()) {
        p.fail("text", "not a JSON object");
        return nullptr;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& k = it.key();
        if (k != "tracks" && k != "albums" && k != "artists" && k != "playlists" && k != "liked" && k != "library") {
            p.fail("text", "unknown key \"" + k + "\"");
            return nullptr;
        }
    }

    auto cat = std::make_shared<Catalogue>();
    // Track lists are resolved only after every section is stored, so a reference is looked up
    // among all items.
    std::vector<std::pair<CatalogueItem*, std::vector<std::string>>> references;
    for (const auto& [section, kind] : kSections) {
        auto s = doc.find(section);
        if (s == doc.end()) continue;
        if (!s->is_array()) {
            p.fail(section, "not a list");
            return nullptr;
        }
        for (size_t i = 0; i < s->size(); ++i) {
            std::string where = std::string(section) + "[" + std::to_string(i) + "]";
            CatalogueItem item;
            std::vector<std::string> track_uris;
            if (!p.entry((*s)[i], kind, where, item, track_uris)) return nullptr;
            // One URI map serves all kinds, so a URI used by both a track and an album is rejected
            // as a duplicate.
            if (cat->by_uri_.count(item.uri) != 0) {
                p.fail(where, "URI \"" + item.uri + "\" appears twice");
                return nullptr;
            }
            CatalogueItem& stored = cat->storage_.emplace_back(std::move(item));
            cat->by_uri_.emplace(stored.uri, &stored);
            cat->by_kind_[static_cast<size_t>(kind)].push_back(&stored);
            if (!track_uris.empty()) references.emplace_back(&stored, std::move(track_uris));
        }
    }
    for (auto& [item, uris] : references) {
        for (const std::string& uri : uris) {
            const CatalogueItem* t = cat->find(uri);
            // A reference must name a track; a known album or playlist URI fails as well as an
            // unknown one.
            if (t == nullptr || t->kind != ItemKind::track) {
                p.fail(item->uri, "\"" + uri + "\" is not a track of the catalogue");
                return nullptr;
            }
            item->tracks.push_back(t);
        }
    }
    // "liked" accepts only tracks, while "library" accepts any stored item. Repeated URIs are not
    // checked, so a URI listed twice is stored twice.
    for (const char* list : {"liked", "library"}) {
        auto l = doc.find(list);
        if (l == doc.end()) continue;
        std::vector<std::string> uris;
        if (!p.uri_list(*l, list, uris)) return nullptr;
        auto& out = std::string_view(list) == "liked" ? cat->liked_ : cat->library_;
        for (const std::string& uri : uris) {
            const CatalogueItem* item = cat->find(uri);
            bool liked = std::string_view(list) == "liked";
            if (item == nullptr || (liked && item->kind != ItemKind::track)) {
                p.fail(list, "\"" + uri + "\" is not " + (liked ? "a track" : "an entry") + " of the catalogue");
                return nullptr;
            }
            out.push_back(item);
        }
    }
    return cat;
}

const CatalogueItem* Catalogue::find(std::string_view uri) const {
    auto it = by_uri_.find(uri);
    return it == by_uri_.end() ? nullptr : it->second;
}

// Splits on space, tab, newline and carriage return and lower-cases ASCII letters. Runs of
// separators give no empty words: " Blue  Moon " becomes {"blue", "moon"}.
std::vector<std::string> query_words(std::string_view query) {
    std::vector<std::string> words;
    std::string word;
    for (char c : query) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word.push_back(ascii_lower(c));
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// Each word may match a different field, but all must match somewhere; the URI and art URL are
// never searched. An empty word list matches every item.
bool matches_query(const CatalogueItem& item, const std::vector<std::string>& words) {
    for (const std::string& w : words) {
        if (!contains_folded(item.name, w) && !contains_folded(item.artist, w) && !contains_folded(item.album, w)) {
            return false;
        }
    }
    return true;
}

}  // namespace kelvane::dusklet
