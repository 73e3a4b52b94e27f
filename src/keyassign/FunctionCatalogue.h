#pragma once

#include "keyassign/KeyMapEntry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace varkel {

// Where a line of the catalogue sits in the two-level tree of the key
// assignment window: top-level items, group lines, and the children that
// follow their group.
enum class CatalogueLevel : uint8_t { Item, Group, Child };

struct CatalogueLine {
    std::u16string_view name; // the key of the item: lookups match it exactly
    std::string_view text;    // the same name in UTF-8 (NUL-terminated), as windows look up its translation
    CatalogueLevel level;
    KeyMapEntry entry; // all zero for group lines
};

// Every line of the function catalogue in tree order: 23 items and 3 groups.
// Windows show a line's name translated under the context "FunctionCatalogue".
std::span<const CatalogueLine> FunctionCatalogue();

// The entry of the item with exactly this name. Group names and unknown names
// have none.
std::optional<KeyMapEntry> CatalogueEntryOf(std::u16string_view name);

// The name of the item whose entry this is; empty when it is no item's. All
// item entries are distinct, so the answer is unique.
std::u16string_view CatalogueNameOf(const KeyMapEntry& entry);

// True for the names of the group lines, which cannot be chosen themselves.
bool IsCatalogueGroup(std::u16string_view name);

} // namespace varkel
