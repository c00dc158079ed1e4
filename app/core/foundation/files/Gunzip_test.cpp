/*
 * Compresses text with zlib and passes the result, whole or altered, to gunzip. Round trips
 * compare the content, while the failure cases change the header, the stated length or the size of
 * the input and compare the error with zlib's status codes. The last test guards the ratio limit
 * against refusing genuine, highly compressible data.
 */
#include "app/core/foundation/files/Gunzip.h"

#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

namespace orv {
namespace {

fnd::Data gzip(const std::string& text) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip wrapper, which gunzip requires.
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY),
              Z_OK);
    // Room for the whole result lets the single deflate call below reach the end of the stream.
    std::vector<uint8_t> out(deflateBound(&stream, text.size()) + 32);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return fnd::Data(std::move(out));
}

// Overwrites the last four bytes, where gzip keeps the uncompressed length in little-endian order:
// 1000 becomes E8 03 00 00. The data must hold at least four bytes.
void setTrailerLength(fnd::Data& data, uint32_t length) {
    uint8_t* trailer = data.mutableBytes() + data.length() - 4;
    for (int i = 0; i < 4; ++i) {
        trailer[i] = static_cast<uint8_t>(length >> (8 * i));
    }
}

std::string repeated(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += part;
    }
    return text;
}

TEST(GunzipTest, RoundTripsCompressedText) {
    // The empty text covers a stated length of 0, where gunzip has no output room to offer.
    for (const std::string& text : {std::string(), std::string("hello"),
                                    repeated("Date;Amount;Payee\n2024-01-01;12.50;Shop\n", 500)}) {
        fnd::Result<fnd::Data> result = gunzip(gzip(text));
        ASSERT_TRUE(result.ok()) << text.size();
        EXPECT_EQ(result->toString(), text);
    }
}

TEST(GunzipTest, FailuresCarryZlibStatus) {
    const std::string text = repeated("0123456789", 100);
    const fnd::Data good = gzip(text);

    fnd::Data smallerTrailer = good;
    // With room for 999 of the 1000 bytes, inflate cannot finish and reports a buffer error.
    setTrailerLength(smallerTrailer, static_cast<uint32_t>(text.size() - 1));
    fnd::Data largerTrailer = good;
    // Here all the content fits, but zlib then compares its own count with the trailer and reports
    // a data error.
    setTrailerLength(largerTrailer, static_cast<uint32_t>(text.size() + 1));
    fnd::Data damagedHeader = good;
    damagedHeader.mutableBytes()[0] = 0x00;
    fnd::Data hostileTrailer = good;
    setTrailerLength(hostileTrailer, 0xFFFFFFFFu);
    // Within 256 MiB but beyond what this input could ever expand to.
    fnd::Data implausibleTrailer = good;
    // One more than the input's size times the ratio is the smallest length that this limit
    // refuses.
    setTrailerLength(implausibleTrailer,
                     static_cast<uint32_t>(good.length() * kGunzipMaximumRatio + 1));

    struct Case {
        const char* what;
        fnd::Data input;
        int64_t code;
    };
    const Case cases[] = {
        {"empty", fnd::Data(), Z_DATA_ERROR},
        {"17 bytes", fnd::Data(good.bytes(), 17), Z_DATA_ERROR},
        {"trailer smaller than content", smallerTrailer, Z_BUF_ERROR},
        {"trailer larger than content", largerTrailer, Z_DATA_ERROR},
        {"damaged header", damagedHeader, Z_DATA_ERROR},
        {"hostile trailer", hostileTrailer, Z_BUF_ERROR},
        {"implausible trailer", implausibleTrailer, Z_BUF_ERROR},
    };
    for (const auto& c : cases) {
        fnd::Result<fnd::Data> result = gunzip(c.input);
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.error().domain, "com.kestrix.Gunzip") << c.what;
        EXPECT_EQ(result.error().code, c.code) << c.what;
        EXPECT_TRUE(result.error().userInfo.empty()) << c.what;
    }
}

TEST(GunzipTest, AcceptsTheLargestPlausibleRatio) {
    // A long run of one byte compresses close to zlib's best ratio and must
    // still decode.
    const std::string text(4 * 1024 * 1024, 'a');
    const fnd::Data compressed = gzip(text);
    // 4 MiB divided by 1032 is about 4064.2, so the compressed form needs at least 4065 bytes for
    // the limit to let it through.
    ASSERT_LE(text.size(), compressed.length() * kGunzipMaximumRatio);
    fnd::Result<fnd::Data> result = gunzip(compressed);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->length(), text.size());
}

}  // namespace
}  // namespace orv
