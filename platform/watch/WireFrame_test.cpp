/*
 * Checks the frame format from both ends: encoded frames must come back unchanged however the
 * stream is cut, and malformed ones must stop the reader for good. Well-formed input comes from
 * encodeFrame(), while broken input is put together by hand with withHeader() and plist(), since
 * the encoder would not produce it.
 */
#include "platform/watch/WireFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Date.h"

namespace {

// An encoding failure is recorded but does not stop the test; the caller goes on with empty bytes.
fnd::Data frameBytes(const wc::Frame& frame) {
    auto bytes = wc::encodeFrame(frame);
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? *bytes : fnd::Data();
}

// A payload of every kind of leaf the link must keep as it was sent.
fnd::Value mixedPayload() {
    // Holds a zero byte and 255, which is not valid UTF-8, so bytes treated as text anywhere on
    // the way would show up as a difference.
    const uint8_t raw[] = {0, 1, 2, 255};
    return fnd::Value::dictionary({{"text", "Wallet ü"},
                                   {"whole", fnd::Value::integer(-42)},
                                   {"real", 7.25},
                                   {"flag", true},
                                   {"date", fnd::Date(1700000000)},
                                   {"bytes", fnd::Data(raw, sizeof raw)},
                                   {"list", fnd::Value::array({1, "two"})}});
}

TEST(WireFrameTest, framesSurviveAnySplitOfTheStream) {
    const wc::Frame first{"message", 7, mixedPayload()};
    const wc::Frame second{"ack", 8, fnd::Value(fnd::Value::Dictionary{})};
    fnd::Data stream = frameBytes(first);
    stream.append(frameBytes(second));
    // Sizes around the 4-byte header: 1 and 3 cut through it, 4 delivers it alone, 5 adds the
    // first body byte. 64 cuts at unrelated places, and the full length delivers both frames in
    // one call.
    for (size_t piece : {size_t(1), size_t(3), size_t(4), size_t(5), size_t(64), stream.length()}) {
        wc::FrameReader reader;
        std::vector<wc::Frame> frames;
        for (size_t at = 0; at < stream.length(); at += piece) {
            // The last piece is shortened to what is left, so a stream length that is no multiple
            // of the piece does not read past the end.
            ASSERT_TRUE(reader.append(stream.bytes() + at, std::min(piece, stream.length() - at)));
            while (auto frame = reader.next()) frames.push_back(std::move(*frame));
        }
        ASSERT_EQ(frames.size(), 2u) << "pieces of " << piece;
        EXPECT_EQ(frames[0].kind, "message");
        EXPECT_EQ(frames[0].id, 7);
        EXPECT_EQ(frames[0].payload, first.payload);
        // The type checks make sure that a date, bytes and a whole number did not come back as
        // some other kind of value.
        EXPECT_TRUE(frames[0].payload["date"].isDate());
        EXPECT_TRUE(frames[0].payload["bytes"].isData());
        EXPECT_TRUE(frames[0].payload["whole"].isInteger());
        EXPECT_EQ(frames[1].kind, "ack");
        EXPECT_EQ(reader.pendingBytes(), 0u);
    }
}

TEST(WireFrameTest, aFrameCutShortIsHeldBackNotHandedOn) {
    const fnd::Data whole = frameBytes({"userInfo", 1, mixedPayload()});
    wc::FrameReader reader;
    ASSERT_TRUE(reader.append(whole.bytes(), whole.length() - 1));
    EXPECT_FALSE(reader.next().has_value());
    // The count includes the 4 header bytes, because nothing is consumed until the body is
    // complete.
    EXPECT_EQ(reader.pendingBytes(), whole.length() - 1);
}

// The length is passed separately from the body, so a header can announce more than follows it.
std::vector<uint8_t> withHeader(uint32_t length, const std::string& body) {
    std::vector<uint8_t> bytes = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                                  uint8_t(length)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

std::string plist(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + inner + "</plist>";
}

TEST(WireFrameTest, aBrokenFrameBreaksTheStreamForGood) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const std::string noKind = plist("<dict><key>id</key><integer>1</integer></dict>");
    // The id is the text "1" rather than an integer, so the frame must be refused although its
    // kind is valid.
    const std::string textId = plist("<dict><key>kind</key><string>ack</string><key>id</key><string>1</string></dict>");
    const std::string notDictionary = plist("<array><string>ack</string></array>");
    // The first case has no body at all: the header alone, one above the limit, must be enough for
    // refusal, without waiting for the announced bytes. In the others the length matches the body,
    // so the content is what fails.
    const std::vector<Case> cases = {
        {"a length above the limit", withHeader(uint32_t(wc::kMaximumFrameLength + 1), "")},
        {"a body that is no property list", withHeader(5, "hello")},
        {"a frame without kind", withHeader(uint32_t(noKind.size()), noKind)},
        {"an id that is no number", withHeader(uint32_t(textId.size()), textId)},
        {"a body that is no dictionary", withHeader(uint32_t(notDictionary.size()), notDictionary)},
    };
    // Valid on its own, so its refusal below can only come from the earlier break.
    const fnd::Data good = frameBytes({"ack", 2, fnd::Value(fnd::Value::Dictionary{})});
    for (const auto& test : cases) {
        wc::FrameReader reader;
        EXPECT_FALSE(reader.append(test.bytes.data(), test.bytes.size())) << test.what;
        EXPECT_TRUE(reader.failed()) << test.what;
        // Nothing after the break is read: the stream is out of step.
        EXPECT_FALSE(reader.append(good.bytes(), good.length())) << test.what;
        EXPECT_FALSE(reader.next().has_value()) << test.what;
    }
}

TEST(WireFrameTest, aNullLeafCannotBeSent) {
    // The null sits inside the dictionary. A payload that is itself null would pass, because
    // encodeFrame() replaces it with an empty dictionary.
    EXPECT_FALSE(wc::encodeFrame({"context", 0, fnd::Value::dictionary({{"gone", nullptr}})}).ok());
}

}  // namespace
