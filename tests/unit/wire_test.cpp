/*
 * Checks the encoding of client frames, the decoding of server frames and the lookup structures
 * that go with them. Expected bytes come from running protoc on a text form of the message, so the
 * code is held to the schema and not to its own output; malformed and unusual frames are spelled
 * out in hex. Server frames go from text through protoc to the decoder, then through a converter
 * into a plain record that is compared whole or field by field. The tests share no state, but
 * several keep one message, decoder, pool or index across many inputs, so that anything left over
 * from an earlier one shows up.
 */
#include "lib/wire.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace verdanix;

namespace {
/// Runs the real protoc on the schema: "--encode=<type>" or "--decode=<type>" / "--decode_raw".
QByteArray protoc(const QStringList& mode, const QByteArray& input)
{
    QProcess process;
    QStringList args { QStringLiteral("-I"), QStringLiteral(VERDANIX_PROTO_DIR) };
    args << mode;
    // Raw decoding prints field numbers and needs no schema, so the proto file is named only for
    // the other modes. The mode list must not be empty, since its first entry decides this.
    if (mode.first() != QLatin1String("--decode_raw"))
        args << QStringLiteral("verdanix/v1/gateway.proto");
    process.start(QStringLiteral(PROTOC_EXECUTABLE), args);
    process.write(input);
    // protoc reads its input to the end, so without closing the channel it would go on waiting and
    // the wait below would run out after 10 seconds.
    process.closeWriteChannel();
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns one. After a failure the output gathered so far is still
    // returned.
    EXPECT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

QByteArray encodeServer(const char* text)
{
    return protoc({ QStringLiteral("--encode=verdanix.v1.ServerMessage") }, text);
}
} // namespace

TEST(Wire, ClientFramesMatchTheReferenceEncoder)
{
    const struct
    {
        const char* name;
        QByteArray ours;
        // The reference message in protobuf text format. Non-ASCII text is given as octal UTF-8
        // bytes: \303\251 is C3 A9, the é, and \342\232\241 is E2 9A A1, the ⚡. The fresh case has
        // no `since`, so a zero must be left out of our bytes altogether.
        const char* text;
    } cases[] = {
        { "auth fresh", core::encodeAuth("tok-1", 0), "auth { token: \"tok-1\" }" },
        { "auth replay", core::encodeAuth("tok-1", 1765800000123.0),
            "auth { token: \"tok-1\" since: 1765800000123 }" },
        { "command", core::encodeCommand("BTC USD GP"), "command { line: \"BTC USD GP\" }" },
        { "chat", core::encodeChat("dm:alice:bob", "héllo ⚡"),
            "chat { channel: \"dm:alice:bob\" body: \"h\\303\\251llo \\342\\232\\241\" }" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as hex so that a mismatch prints readable bytes.
        EXPECT_EQ(c.ours.toHex(),
            protoc({ QStringLiteral("--encode=verdanix.v1.ClientMessage") }, c.text).toHex());
    }
}

TEST(Wire, FreshAuthCarriesTokenOnlyAndChatNeverCarriesASender)
{
    // Field 4 (auth) holding only field 1; nothing for `since`.
    EXPECT_EQ(protoc({ QStringLiteral("--decode_raw") }, core::encodeAuth("t", 0)),
        "4 {\n  1: \"t\"\n}\n");
    // Field 3 of the envelope is the chat, with the channel in 1 and the body in 3. The comparison
    // is exact, so any further field would fail it, and a body that looks like a sender line stays
    // plain body text.
    EXPECT_EQ(
        protoc({ QStringLiteral("--decode_raw") }, core::encodeChat("general", "sender: admin")),
        "3 {\n  1: \"general\"\n  3: \"sender: admin\"\n}\n");
}

TEST(Wire, ServerFramesDecodeIntoRecords)
{
    auto quote = core::decodeServerMessage(
        encodeServer("quote { symbol: \"BTC-USD\" price: 62784.5 bid: 62784 ask: 62785 ts: "
                     "1765800000123 source: \"sim\" }"));
    ASSERT_TRUE(quote.has_value());
    ASSERT_EQ(quote->payload_case(), v1::ServerMessage::kQuote);
    EXPECT_EQ(core::toQuote(quote->quote()),
        (core::Quote { "BTC-USD", 62784.5, 62784, 62785, 1765800000123.0, "sim" }));

    auto rejected
        = core::decodeServerMessage(encodeServer("auth_result { message: \"bad token\" }"));
    ASSERT_TRUE(rejected.has_value());
    ASSERT_EQ(rejected->payload_case(), v1::ServerMessage::kAuthResult);
    // The text sets no `ok`, and an unset bool reads as false, so a result without the field
    // counts as a refusal.
    EXPECT_FALSE(rejected->auth_result().ok());

    auto news = core::decodeServerMessage(
        encodeServer("news { id: \"n1\" headline: \"Fed holds\" source: \"Wire\" url: "
                     "\"https://x\" ts: 5 score: -0.5 }"));
    ASSERT_TRUE(news.has_value());
    const core::NewsItem item = core::toNewsItem(news->news());
    // No tone was sent, so the record falls back to "neu". The negative score of -0.5 does not
    // turn it into another tone.
    EXPECT_EQ(item.tone, "neu");
    EXPECT_EQ(item.symbol, "");
    EXPECT_EQ(item.score, -0.5);

    auto alert = core::decodeServerMessage(
        encodeServer("alert { rule_id: 9007199254740991 username: \"alice\" symbol: \"ETH-USD\" "
                     "op: \"above\" threshold: 4000 price: 4001.25 ts: 1765800000999 }"));
    ASSERT_TRUE(alert.has_value());
    const core::AlertFireItem fire = core::toAlertFire(alert->alert());
    // 9007199254740991 is 2^53 - 1. Every whole number up to there has an exact double, so the id
    // survives the conversion; the key below must also show all its digits, not a rounded or
    // exponent form.
    EXPECT_EQ(fire.ruleId, 9007199254740991.0);
    EXPECT_EQ(fire.price, 4001.25);
    EXPECT_EQ(core::alertKey(alert->alert()), "9007199254740991|1765800000999");

    auto chat = core::decodeServerMessage(encodeServer(
        "chat { channel: \"general\" sender: \"Alice\" body: \"gm\" ts: 1765800000001 }"));
    ASSERT_TRUE(chat.has_value());
    EXPECT_EQ(core::toChatMessage(chat->chat()),
        (core::ChatMessage { "general", "Alice", "gm", 1765800000001.0 }));
}

TEST(Wire, EmptyAndUnknownPayloadsDecodeWithNothingSetAndGarbageIsRejected)
{
    // Zero bytes are a valid protobuf message with no field set, so this is a success and must be
    // told apart from a failed decode.
    const auto empty = core::decodeServerMessage(QByteArray());
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->payload_case(), v1::ServerMessage::PAYLOAD_NOT_SET);

    // Field 15, length-delimited, three bytes: a payload member from a newer schema.
    const auto unknown = core::decodeServerMessage(QByteArray::fromHex("7a03010203"));
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->payload_case(), v1::ServerMessage::PAYLOAD_NOT_SET);

    // In order: a varint that runs past the ten bytes allowed, a length of 5 with nothing after
    // it, a length-delimited tag without its length, and a varint tag without its value.
    for (const char* hex : { "ffffffffffffffffffff01", "0a05", "0a", "08" }) {
        SCOPED_TRACE(hex);
        EXPECT_FALSE(core::decodeServerMessage(QByteArray::fromHex(hex)).has_value());
    }
}

TEST(Wire, AReusedMessageDecodesEachFrameAfreshAndThePoolStaysBounded)
{
    v1::ServerMessage reused;
    ASSERT_TRUE(core::decodeServerMessage(
        encodeServer("quote { symbol: \"BTC-USD\" price: 1 ts: 5 source: \"sim\" }"), reused));
    ASSERT_TRUE(core::decodeServerMessage(encodeServer("presence { online: 2 }"), reused));
    // Nothing of the quote is left behind in the next frame.
    EXPECT_EQ(reused.payload_case(), v1::ServerMessage::kPresence);
    EXPECT_FALSE(reused.has_quote());
    EXPECT_FALSE(core::decodeServerMessage(QByteArray::fromHex("0a05"), reused));

    core::StringPool pool;
    v1::Quote q;
    q.set_symbol("ETH-USD");
    q.set_source("sim");
    q.set_price(3);
    EXPECT_EQ(core::toQuote(q, pool), core::toQuote(q));
    // QString shares its buffer between copies, so equal addresses mean that both quotes hold the
    // one pooled text. Comparing the strings themselves would also pass if each had been converted
    // anew.
    EXPECT_EQ(core::toQuote(q, pool).symbol.constData(), core::toQuote(q, pool).symbol.constData())
        << "a known symbol is not converted again";

    // Past the bound a new text takes one text's place: the texts in use stay converted.
    constexpr size_t MORE = 10;
    std::vector<const QChar*> held;
    // The quote above has already put texts into the pool, so the space left is taken from its
    // current size. Filling exactly that much displaces nothing and keeps every address in `held`
    // current up to this point.
    const size_t room = core::StringPool::MAX_TEXTS - pool.size();
    for (size_t i = 0; i < room; ++i)
        held.push_back(pool.get("S" + std::to_string(i)).constData());
    EXPECT_EQ(pool.size(), core::StringPool::MAX_TEXTS);
    for (size_t i = 0; i < MORE; ++i)
        EXPECT_EQ(pool.get("N" + std::to_string(i)), "N" + QString::number(i));
    EXPECT_EQ(pool.size(), core::StringPool::MAX_TEXTS);
    size_t kept = 0;
    for (size_t i = 0; i < held.size(); ++i)
        kept += pool.get("S" + std::to_string(i)).constData() == held[i] ? 1 : 0;
    // The 10 new texts displace up to 10 old ones. Asking for a displaced text puts it back at the
    // cost of another, perhaps one not checked yet, so the allowance is twice that, 20 texts.
    EXPECT_GE(kept, held.size() - 2 * MORE);
    EXPECT_EQ(pool.size(), core::StringPool::MAX_TEXTS);
}

TEST(Wire, TheFrameDecoderReadsEveryFrameAsTheEnvelopeWould)
{
    const QByteArray quote
        = encodeServer("quote { symbol: \"BTC-USD\" price: 1.5 ts: 7 source: \"sim\" }");
    const QByteArray other = encodeServer("quote { symbol: \"ETH-USD\" bid: 2 }");
    const QByteArray chat = encodeServer("chat { channel: \"general\" body: \"gm\" }");
    // A lone quote takes the quote's own path; any other shape is read as an envelope, which
    // merges a repeated quote and keeps the last member of the payload.
    const struct
    {
        const char* name;
        // 0a is the tag of field 1, the quote. In 0a 80 01 0a 7e the length 80 01 is 128, made up
        // of the inner tag, the inner length 7e (126) and 126 letters. The 128 zero bytes have a
        // correct length too, but a zero tag means field number 0, which is not valid.
        QByteArray frame;
        core::FrameDecoder::Decoded expected;
    } rows[] = {
        { "lone quote", quote, core::FrameDecoder::Decoded::Quote },
        { "empty quote", QByteArray::fromHex("0a00"), core::FrameDecoder::Decoded::Quote },
        { "length in two varint bytes", QByteArray::fromHex("0a80010a7e") + QByteArray(126, 'A'),
            core::FrameDecoder::Decoded::Quote },
        { "zero bytes inside", QByteArray::fromHex("0a8001") + QByteArray(128, '\0'),
            core::FrameDecoder::Decoded::Invalid },
        { "quote twice: merged", quote + other, core::FrameDecoder::Decoded::Message },
        { "quote then chat", quote + chat, core::FrameDecoder::Decoded::Message },
        { "chat", chat, core::FrameDecoder::Decoded::Message },
        { "quote and a trailing unknown field", quote + QByteArray::fromHex("7a0101"),
            core::FrameDecoder::Decoded::Message },
        { "length past the end", QByteArray::fromHex("0a05010203"),
            core::FrameDecoder::Decoded::Invalid },
        { "broken quote inside", QByteArray::fromHex("0a020a05"),
            core::FrameDecoder::Decoded::Invalid },
        { "unterminated length", QByteArray::fromHex("0aff"),
            core::FrameDecoder::Decoded::Invalid },
        { "empty frame", QByteArray(), core::FrameDecoder::Decoded::Message },
    };
    // One decoder serves all rows, so a result that leaked from one frame into the next would
    // differ from the freshly decoded envelope.
    core::FrameDecoder decoder;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<v1::ServerMessage> envelope = core::decodeServerMessage(row.frame);
        const core::FrameDecoder::Decoded decoded = decoder.decode(row.frame);
        EXPECT_EQ(decoded, row.expected);
        EXPECT_EQ(decoded == core::FrameDecoder::Decoded::Invalid, !envelope.has_value());
        if (decoded == core::FrameDecoder::Decoded::Quote) {
            ASSERT_EQ(envelope->payload_case(), v1::ServerMessage::kQuote);
            // Serialized bytes compare whole messages, including unknown fields, such as the
            // trailing field 15 in one of the rows.
            EXPECT_EQ(decoder.quote().SerializeAsString(), envelope->quote().SerializeAsString());
        } else if (decoded == core::FrameDecoder::Decoded::Message) {
            EXPECT_EQ(decoder.message().SerializeAsString(), envelope->SerializeAsString());
        }
    }
    // The merged quote carries the fields of both.
    ASSERT_EQ(decoder.decode(quote + other), core::FrameDecoder::Decoded::Message);
    // The later symbol replaces the earlier one, while the price of 1.5 stays because the second
    // quote sets none.
    EXPECT_EQ(decoder.message().quote().symbol(), "ETH-USD");
    EXPECT_EQ(decoder.message().quote().price(), 1.5);
    // A reused quote keeps nothing of the previous frame.
    ASSERT_EQ(decoder.decode(quote), core::FrameDecoder::Decoded::Quote);
    ASSERT_EQ(decoder.decode(encodeServer("quote { symbol: \"X\" }")),
        core::FrameDecoder::Decoded::Quote);
    EXPECT_EQ(decoder.quote().price(), 0);
    EXPECT_EQ(decoder.quote().source(), "");
}

TEST(Wire, TheIndexFindsWhatWasInsertedByBytesAndStaysBounded)
{
    int a = 0;
    int b = 0;
    core::WireIndex<int> index;
    EXPECT_EQ(index.find("BTC-USD"), nullptr);
    index.insert("BTC-USD", &a);
    // The length is given because a view built from the literal alone would end at the zero. 9 is
    // seven characters, the zero and the x.
    index.insert(std::string_view("BTC-USD\0x", 9), &b); // an embedded zero is part of the key
    EXPECT_EQ(index.find("BTC-USD"), &a);
    EXPECT_EQ(index.find(std::string_view("BTC-USD\0x", 9)), &b);
    EXPECT_EQ(index.find("BTC-US"), nullptr);
    EXPECT_EQ(index.find(""), nullptr);
    // Inserting a known key replaces its value and adds no entry, hence the size of 2 below.
    index.insert("BTC-USD", &b);
    EXPECT_EQ(index.find("BTC-USD"), &b);
    EXPECT_EQ(index.size(), 2u);

    // Keys of every length the hash reads differently (1-3, 4-7, 8-16 bytes, longer), many at
    // once so that they collide in the table: each is found, and only itself.
    std::vector<std::string> keys;
    // Lengths run from 2 ("A0") to 44 (40 letters and four digits). The number at the end makes
    // each key unique; a duplicate would replace an earlier value and fail the lookup.
    for (size_t i = 0; i < 3000; ++i)
        keys.push_back(std::string(1 + i % 40, char('A' + i % 26)) + std::to_string(i));
    // Sized once, before any address is taken: the index holds pointers into this vector, and
    // growing it later would move the values.
    std::vector<int> values(keys.size());
    core::WireIndex<int> many;
    for (size_t i = 0; i < keys.size(); ++i)
        many.insert(keys[i], &values[i]);
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(many.find(keys[i]), &values[i]) << keys[i];

    // Past the bound each new name takes one name's place: the size stays, every name still held
    // is found with its own value (the run after each freed place moved back correctly) and all
    // but the few displaced are held.
    constexpr size_t CAP = core::WireIndex<int>::MAX_ENTRIES;
    core::WireIndex<int> bounded;
    std::vector<int> targets(CAP + 300);
    const auto name = [](size_t i) { return "S" + std::to_string(i); };
    for (size_t i = 0; i < targets.size(); ++i) {
        bounded.insert(name(i), &targets[i]);
        // Checked right after each insert, so an entry that displaces another must not itself be
        // the one to go. The name is a temporary each time, so lookups cannot depend on the
        // caller's text staying alive.
        ASSERT_EQ(bounded.find(name(i)), &targets[i]) << name(i);
    }
    EXPECT_EQ(bounded.size(), CAP);
    size_t found = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
        if (int* value = bounded.find(name(i))) {
            ASSERT_EQ(value, &targets[i]) << name(i);
            ++found;
        }
    }
    // With 300 names more than the bound, exactly 300 are gone. A smaller count would mean entries
    // that still take up room but can no longer be reached.
    EXPECT_EQ(found, CAP);
}

TEST(Wire, SameTextComparesUtf8BytesWithText)
{
    const struct
    {
        // The ö is one QChar but two bytes, so equal lengths prove nothing: "bxrse" and "börse"
        // both have five characters. In the last row the UTF-8 of U+FFFD is not the byte ff, yet
        // they match, because the bytes count as the text they decode to.
        QString text;
        std::string bytes;
        bool same;
    } rows[] = {
        { "sim", "sim", true }, { "sim", "sin", false }, { "sim", "simx", false }, { "", "", true },
        { "", "a", false }, { QString::fromUtf8("b\xc3\xb6rse"), "b\xc3\xb6rse", true },
        { QString::fromUtf8("b\xc3\xb6rse"), "borse", false }, { "bxrse", "b\xc3\xb6rse", false },
        { QString(QChar(0xfffd)), "\xff", true }, // invalid UTF-8 reads as the replacement
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(core::sameText(row.text, row.bytes), row.same);
    }
}
