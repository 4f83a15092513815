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

// The path of another Unihan file ("Unihan_IRGSources") beside the variant
// data, compressed alike.
std::string UnihanFileBeside(const std::string& variantsPath, const char* name);

// Traditional forms (tradchi.trs): the kTraditionalVariant field, where a
// simplified character that is also written in traditional texts names
// itself beside its traditional form (个 個, 这 這, 会 會); its other forms
// are ordered by how common they are (kFrequency of
// Unihan_DictionaryLikeData), and itself comes first where it is one of the
// common traditional characters (CNS 11643 plane 1, "T1-" of kIRG_TSource)
// and no other form is more common (面 麵, 家 傢: words of their own there),
// last otherwise (後 后, 於 于).
VariantMAP ReadTraditionalForms(const std::string& variantsPath, const std::string& sourcesPath,
                                const std::string& frequenciesPath);

// Regional forms (japkanji.trs, korhanja.trs): an ideograph that has a source
// in the region's field of Unihan_IRGSources.txt (e.g. "kIRG_JSource") is its
// own form, unless it is a simplified form outside the region's main standard
// (国 and 个 are in minor Korean sources; Korea writes 國 and 個) or, in
// Korea, one glyph of its traditional form (万 萬). Others map to the
// variants that have such a source, found along the chains of variant links
// (Unihan_Variants.txt: z-variant, traditional, semantic, specialized
// semantic, then simplified, in that order; and the forms Morohashi's
// dictionary lists under one entry, from Unihan_DictionaryIndices.txt
// beside it: 产 reaches 産 through 產), the nearest form of the main
// standard first, through a table of Japan's simpler forms for Japanese
// (说 reaches 説 through 說, 经 reaches 経 through 經). A chain may pass
// through characters beyond the table's range. Empty when either file is
// missing.
VariantMAP ReadRegionalVariants(const std::string& variantsPath, const std::string& sourcesPath,
                                const std::string& sourceField);

// 20902 u16 entries for U+4E00..U+9FA5: a code above 0x4DFF is the variant;
// a smaller value v points at a list at u16 position 20902 + v (codes minus
// 0x4E00, the last with bit 15 set) whose first member is the variant.
bool WriteVariantTable(const std::string& path, const VariantMAP& variants);
