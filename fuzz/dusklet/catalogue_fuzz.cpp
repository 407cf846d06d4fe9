// The music bridge stand-in's catalogue file. A text that reads as a
// catalogue must hold together: every entry found by its address, each kind
// listed once, track lists naming tracks, and every entry found by a query
// made of its own name.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "dusklet/catalogue.h"
#include "fuzz/support/fuzz_text.h"

using namespace kelvane::dusklet;

namespace {

using kelvane::fuzz::fail;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const std::shared_ptr<const Catalogue> catalogue = Catalogue::parse(kelvane::fuzz::as_text(data, size), error);
    if (!catalogue) {
        if (error.rfind("catalogue: ", 0) != 0) fail("a refusal without its reason");
        return 0;
    }
    for (size_t k = 0; k < kItemKindCount; ++k) {
        const auto kind = static_cast<ItemKind>(k);
        if (kind_from_name(kind_name(kind)) != kind) fail("a kind name that does not read back");
        for (const CatalogueItem* item : catalogue->items(kind)) {
            if (item->kind != kind || item->uri.empty()) fail("an entry listed under another kind");
            if (catalogue->find(item->uri) != item) fail("an entry not found by its address");
            if (item->duration_ms < 0) fail("a negative duration");
            if (!item->tracks.empty() && kind != ItemKind::album && kind != ItemKind::playlist)
                fail("tracks listed under an entry that holds none");
            for (const CatalogueItem* track : item->tracks) {
                if (track->kind != ItemKind::track) fail("a track list naming something else");
            }
            if (item->name && !matches_query(*item, query_words(*item->name))) fail("an entry its own name misses");
        }
    }
    for (const CatalogueItem* item : catalogue->liked()) {
        if (item->kind != ItemKind::track || catalogue->find(item->uri) != item) fail("a liked entry that is no track");
    }
    for (const CatalogueItem* item : catalogue->library()) {
        if (catalogue->find(item->uri) != item) fail("a library entry not in the catalogue");
    }
    if (!matches_query(CatalogueItem{}, query_words(" \t\r\n"))) fail("no words missed an entry");
    return 0;
}
