// Writers of the ideograph variant tables simchi.trs, tradchi.trs,
// japkanji.trs and korhanja.trs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Variants by ideograph (U+4E00..U+9FA5 only); an ideograph without an entry
// is its own variant.
using VariantMAP = std::map<std::uint32_t, std::vector<std::uint32_t>>;

// Reads one field (e.g. "kSimplifiedVariant") of Unicode's Unihan variant
// data (Unihan_Variants.txt, or Unihan_Variants.txt.bz2 as Debian's
// unicode-data package ships it); empty when the file is missing.
VariantMAP ReadUnihanVariants(const std::string& path, const std::string& field);

// Regional forms (japkanji.trs, korhanja.trs): an ideograph that has a source
// in the region's field of Unihan_IRGSources.txt (e.g. "kIRG_JSource") is its
// own form; one without maps to the variants that have such a source, found
// along the chains of variant links (Unihan_Variants.txt: z-variant,
// traditional, semantic, specialized semantic, then simplified, in that
// order), the nearest first: simplified 说 has no Japanese source, its
// traditional 說 neither, and that one's z-variant 説 has one. A chain may
// pass through characters beyond the table's range. Empty when either file
// is missing.
VariantMAP ReadRegionalVariants(const std::string& variantsPath, const std::string& sourcesPath,
                                const std::string& sourceField);

// 20902 u16 entries for U+4E00..U+9FA5: a code above 0x4DFF is the variant;
// a smaller value v points at a list at u16 position 20902 + v (codes minus
// 0x4E00, the last with bit 15 set) whose first member is the variant.
bool WriteVariantTable(const std::string& path, const VariantMAP& variants);
