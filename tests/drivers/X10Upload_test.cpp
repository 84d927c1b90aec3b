#include "drivers/X10Upload.h"

#include "support/QtPrinters.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// What a driver keeps for decoding: its decoder and output buffer.
struct Decoding {
    CX10UploadDecoder decoder;
    std::array<BYTE, 100> out{};
    int nOut = 0;
};

// A byte left in the record from an earlier, longer upload.
constexpr BYTE kStale = 0xC8;

// Decodes one upload (length, mask, data) the way the worker does; the decoded it gives, as hex.
std::vector<std::string> Feed(Decoding& d, const std::vector<int>& upload, int nMax = 100)
{
    X10_UPLOAD record;
    record.fill(kStale);
    record[0] = 0;
    for (size_t k = 0; k < upload.size(); ++k)
        record[k + 1] = BYTE(upload[k]);
    std::vector<std::string> decoded;
    while (d.decoder.Decode(&record, d.out.data(), &d.nOut, nMax)) {
        decoded.push_back(QByteArray(reinterpret_cast<const char*>(d.out.data()), d.nOut).toHex(' ').toStdString());
        d.nOut = 0;
        if (record[0] == 0)
            break;
    }
    return decoded;
}

struct Step {
    int driver;
    std::vector<int> upload; // empty: reset the decoder
    std::vector<std::string> decoded;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

// House A is code 6, house C code 2; units 1, 2, 3 are codes 6, E, 2. Functions: 0 All Units Off, 2 On,
// 3 Off, 4 Dim, 5 Bright, 7 Extended, 10 Pre-set Dim.
const Case kCases[] = {
    {"an address stays selected for the next function",
     {{0, {3, 0x02, 0x66, 0x62}, {"04 66 06 62"}}, {0, {2, 0x01, 0x63}, {"04 66 06 63"}}}},
    {"a new address after a function replaces the selection of its house",
     {{0, {3, 0x02, 0x66, 0x62}, {"04 66 06 62"}}, {0, {2, 0x00, 0x6E}, {}}, {0, {2, 0x01, 0x62}, {"04 6e 06 62"}}}},
    {"addresses without a function between add up, without duplicates",
     {{0, {3, 0x00, 0x66, 0x6E}, {}},
      {0, {3, 0x00, 0x66, 0x26}, {}},
      {0, {2, 0x01, 0x62}, {"04 6e 04 66 04 26 06 62"}}}},
    {"All Units Off removes its house's addresses",
     {{0, {4, 0x00, 0x66, 0x26, 0x6E}, {}}, {0, {2, 0x01, 0x60}, {"04 26 06 60"}}}},
    {"two functions in one upload give two decoded",
     {{0, {4, 0x06, 0x66, 0x62, 0x63}, {"04 66 06 62", "04 66 06 63"}}}},
    {"a Dim takes its level byte, at the end of an upload too",
     {{0, {4, 0x02, 0x66, 0x64, 30}, {"04 66 1e 64"}}, {0, {3, 0x01, 0x65, 210}, {"04 66 ae 65"}}}},
    {"a Dim whose level byte is missing ends the upload",
     {{0, {3, 0x02, 0x66, 0x64}, {}}, {0, {2, 0x01, 0x62}, {"04 66 06 62"}}}},
    {"an extended code takes three bytes", {{0, {6, 0x02, 0x66, 0x67, 0x01, 0x02, 0x31}, {"04 66 07 67 01 02 31"}}}},
    {"an extended code whose bytes are missing ends the upload",
     {{0, {4, 0x02, 0x66, 0x67, 0x01}, {}}, {0, {2, 0x01, 0x62}, {"04 66 06 62"}}}},
    {"a pre-set dim counts for the house of the last address",
     {{0, {3, 0x02, 0x26, 0x1A}, {"04 26 06 1a"}}, {0, {2, 0x00, 0x2E}, {}}, {0, {2, 0x01, 0x22}, {"04 2e 06 22"}}}},
    {"a reset forgets the selection",
     {{0, {3, 0x02, 0x66, 0x62}, {"04 66 06 62"}}, {0, {}, {}}, {0, {2, 0x01, 0x63}, {"06 63"}}}},
    {"two drivers in turn keep their own selections",
     {{0, {3, 0x02, 0x66, 0x62}, {"04 66 06 62"}},
      {1, {4, 0x04, 0x26, 0x2E, 0x22}, {"04 26 04 2e 06 22"}},
      {0, {2, 0x01, 0x63}, {"04 66 06 63"}},
      {1, {2, 0x00, 0x6A}, {}},
      {0, {3, 0x02, 0x6E, 0x62}, {"04 6e 06 62"}},
      {1, {2, 0x00, 0x26}, {}},
      {0, {2, 0x00, 0x66}, {}},
      {1, {2, 0x01, 0x1A}, {"04 6a 04 26 06 1a"}},
      {0, {2, 0x01, 0x63}, {"04 66 06 63"}}}},
};

} // namespace

TEST(X10Upload, UploadsDecodeToSignals)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Decoding drivers[2];
        for (size_t k = 0; k < c.steps.size(); ++k) {
            const Step& step = c.steps[k];
            SCOPED_TRACE(testing::Message() << "step " << k);
            Decoding& d = drivers[step.driver];
            if (step.upload.empty()) {
                d.decoder.Reset();
                continue;
            }
            EXPECT_EQ(Feed(d, step.upload), step.decoded);
        }
    }
}

TEST(X10Upload, AnUploadTooLongOrPastTheEndIsNotDecoded)
{
    Decoding d;
    X10_UPLOAD record{};
    record[0] = 5;
    record[1] = 11;
    EXPECT_EQ(d.decoder.Decode(&record, d.out.data(), &d.nOut, 100), 1);
    EXPECT_EQ(d.nOut, 0);
    EXPECT_EQ(record[0], 0) << "the resume position starts over";

    record = {0, 3, 0x02, 0x66, 0x62};
    record[0] = 5; // already past the data
    EXPECT_EQ(d.decoder.Decode(&record, d.out.data(), &d.nOut, 100), 0);
    EXPECT_EQ(d.nOut, 0);
}

// An entry that does not fit the output is lost; what was decoded before it still comes out.
TEST(X10Upload, AFullOutputLosesTheEntry)
{
    Decoding d;
    EXPECT_EQ(Feed(d, {4, 0x04, 0x66, 0x6E, 0x62}, 4), std::vector<std::string>{"04 66 04 6e"});
}
