// Reader of compiled Qt Linguist dictionaries (.qm). The file is a 16-byte magic, then
// sections of (tag byte, 32-bit big-endian length, bytes); two matter here: the hash
// table (pairs of big-endian 32-bit hash and message offset, sorted by hash) and the
// messages, each a run of tagged fields ended by an end tag. A message keeps only the
// fields needed to tell it from others of the same hash (source text, context,
// comment), so every field present must match. Every read is checked against the
// section it belongs to.
#include "services/UDictionary.h"

#include "base/UExceptions.h"
#include "base/UText.h"

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qvb {

namespace {

// FromBytes compares the first 16 bytes of a buffer against this table and refuses the buffer
// unless all 16 are equal.
constexpr std::array<unsigned char, 16> kMagic = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                                                  0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};
// This is the tag of the hash table section. FromBytes records where its body lies and requires
// its length to be a multiple of 8, because each entry is a 4-byte hash followed by a 4-byte
// message offset.
constexpr unsigned char kHashesSection = 0x42;
// This is the tag of the message section. The offsets stored in hash entries count from the start
// of this section's body. Sections with any other tag are stepped over by their length.
constexpr unsigned char kMessagesSection = 0x69;

// These are the field tags inside a message. Find reads translation, 8-bit source, 8-bit context
// and comment fields, and steps over mtObsolete1 together with its 4 bytes. Any other tag, the
// 16-bit source and context included, makes the message count as no match.
enum TMessageTag : unsigned char {
    mtEnd = 1,
    mtSourceText16 = 2,
    mtTranslation = 3,
    mtContext16 = 4,
    mtObsolete1 = 5,
    mtSourceText = 6,
    mtContext = 7,
    mtComment = 8,
    mtObsolete2 = 9
};

// Reads four bytes at `at` as a big-endian value; for example 00 00 01 02 gives 258. There is no
// bound check here, so callers first make sure at+4 lies inside the buffer. Each byte goes through
// unsigned char so that bytes above 0x7f do not sign-extend.
std::uint32_t ReadBig32(const std::string &bytes, std::size_t at)
{
    return (std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(bytes[at + 3])};
}

[[noreturn]] void NotADictionary(const std::string &name, const std::string &why)
{
    throw Exception("The dictionary " + name + " is damaged (" + why +
                    "): install the program again or remove the file.");
}

} // namespace

// Each byte of the source, then of the comment, is added after a 4-bit left shift. A nonzero top
// nibble is folded into bits 4-7 and then cleared, so the hash stays below 2^28. For example, "A"
// gives 0x41 and "AB" gives 0x410+0x42=0x452.
std::uint32_t DictionaryHash(std::string_view source, std::string_view comment)
{
    std::uint32_t hash = 0;
    for (const std::string_view part : {source, comment}) {
        for (const char c : part) {
            hash = (hash << 4) + static_cast<unsigned char>(c);
            const std::uint32_t high = hash & 0xf0000000u;
            if (high != 0)
                hash ^= high >> 24;
            hash &= ~high;
        }
    }
    // An empty source with an empty comment would hash to 0, so the value 0 is reported as 1.
    return hash == 0 ? 1 : hash;
}

// Reads the whole file in binary through rdbuf and hands the bytes to FromBytes, with the file
// name used in error messages. An empty file still reaches FromBytes, which refuses it because it
// lacks the 16 leading bytes.
TDictionary TDictionary::Load(const std::string &fileName)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
        throw Exception("The dictionary " + fileName +
                        " cannot be opened: install the program again.");
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad())
        throw Exception("The dictionary " + fileName + " cannot be read.");
    return FromBytes(std::move(content).str(), fileName);
}

// After the 16 leading bytes, walks sections made of a 5-byte header (tag, then big-endian length)
// and a body. Each header and body is checked to lie inside the buffer, and only the index and
// length of the two known sections are kept. A later section with the same tag replaces an earlier
// one. Without a hash section, Find always returns none.
TDictionary TDictionary::FromBytes(std::string bytes, const std::string &name)
{
    TDictionary dictionary;
    if (bytes.size() < kMagic.size() ||
        !std::equal(kMagic.begin(), kMagic.end(), bytes.begin(),
                    [](unsigned char m, char b) { return m == static_cast<unsigned char>(b); }))
        NotADictionary(name, "not a compiled dictionary");
    std::size_t at = kMagic.size();
    while (at < bytes.size()) {
        if (bytes.size() - at < 5)
            NotADictionary(name, "a section header is cut short");
        const auto tag = static_cast<unsigned char>(bytes[at]);
        const std::uint32_t length = ReadBig32(bytes, at + 1);
        at += 5;
        // The length is compared with the bytes that remain rather than added to `at`, so a length
        // near 2^32 cannot wrap around.
        if (length > bytes.size() - at)
            NotADictionary(name, "a section runs past the end of the file");
        if (tag == kHashesSection) {
            if (length % 8 != 0)
                NotADictionary(name, "the hash table has a broken entry");
            dictionary.FHashes = at;
            dictionary.FHashesLength = length;
        } else if (tag == kMessagesSection) {
            dictionary.FMessages = at;
            dictionary.FMessagesLength = length;
        }
        at += length;
    }
    // The kept positions are indices into this string, not pointers, so moving the bytes leaves
    // them valid.
    dictionary.FBytes = std::move(bytes);
    return dictionary;
}

// Hashes the UTF-8 form of the source with an empty comment and binary-searches for the first hash
// entry holding that hash. It then parses each message with that hash in table order and returns
// the first translation of the first message that ends with an end tag, carries a translation, and
// has every present field match.
std::optional<std::u16string> TDictionary::Find(std::u16string_view source) const
{
    if (FHashesLength == 0 || source.empty())
        return std::nullopt;
    const std::string sourceBytes = Utf16ToUtf8(source);
    const std::uint32_t hash = DictionaryHash(sourceBytes, {});
    // the first entry of that hash
    std::size_t low = 0, high = FHashesLength / 8;
    // This is a lower-bound search that leaves `low` at the first entry whose hash is at least the
    // one sought. For example, with hashes [3,5,5,9] and a sought hash of 5, low ends at 1.
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (ReadBig32(FBytes, FHashes + middle * 8) < hash)
            low = middle + 1;
        else
            high = middle;
    }
    const std::size_t messagesEnd = FMessages + FMessagesLength;
    for (std::size_t entry = low;
         entry < FHashesLength / 8 && ReadBig32(FBytes, FHashes + entry * 8) == hash; ++entry) {
        const std::uint32_t offset = ReadBig32(FBytes, FHashes + entry * 8 + 4);
        // An offset outside the message section skips that entry instead of refusing the whole
        // dictionary.
        if (offset >= FMessagesLength)
            continue;
        std::size_t at = FMessages + offset;
        std::optional<std::u16string> translation;
        bool matches = true;
        bool ended = false;
        // The loop stops at the end of the section, and a message cut off there never sets
        // `ended`, so it is not returned.
        while (matches && !ended && at < messagesEnd) {
            const auto tag = static_cast<unsigned char>(FBytes[at++]);
            if (tag == mtEnd) {
                ended = true;
                break;
            }
            if (tag == mtObsolete1) {
                // If these 4 bytes run past messagesEnd, the loop condition ends the parse and the
                // message is not taken.
                at += 4;
                continue;
            }
            if (tag != mtTranslation && tag != mtSourceText && tag != mtContext &&
                tag != mtComment) {
                matches = false; // a field this reader does not know
                break;
            }
            if (messagesEnd - at < 4) {
                matches = false;
                break;
            }
            const std::uint32_t length = ReadBig32(FBytes, at);
            at += 4;
            // No bytes follow this length, so only the 4-byte length is consumed.
            if (tag == mtTranslation && length == 0xffffffffu) {
                continue; // an unfinished translation: none
            }
            if (length > messagesEnd - at) {
                matches = false;
                break;
            }
            const std::string_view field(FBytes.data() + at, length);
            at += length;
            // Translations are UTF-16 big-endian, two bytes per unit, so an odd length cannot be
            // one; for example, bytes 00 43 00 61 give u"Ca".
            if (tag == mtTranslation) {
                if (length % 2 != 0) {
                    matches = false;
                    break;
                }
                std::u16string text(length / 2, u'\0');
                for (std::size_t i = 0; i < text.size(); ++i)
                    text[i] =
                        static_cast<char16_t>((static_cast<unsigned char>(field[2 * i]) << 8) |
                                              static_cast<unsigned char>(field[2 * i + 1]));
                if (!translation)
                    translation = std::move(text); // the first (singular) form
            } else if (tag == mtSourceText) {
                // The source is compared as raw UTF-8 bytes against the converted query.
                matches = field == sourceBytes;
            } else if (tag == mtContext) {
                // The context must equal kDictionaryContext exactly, and this is what keeps
                // entries of other contexts out.
                matches = field == kDictionaryContext;
            } else { // mtComment
                // Find only looks up texts that have no comment, so a message with a non-empty
                // comment never matches.
                matches = field.empty();
            }
        }
        // A field that is absent is never checked, so a message without a context field matches on
        // its source alone.
        if (matches && ended && translation)
            return translation;
    }
    return std::nullopt;
}

} // namespace qvb
