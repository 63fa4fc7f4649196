/*
 * Builds the binary messages a test feeds to a gateway client in place of a live server. Apart
 * from unknownPayload(), which returns fixed bytes, each builder fills one payload of a fresh
 * ServerMessage and hands it to bytes() for serialization. The builders share no state, so frames
 * can be made in any order, and values go out unchecked, which lets a test send odd combinations.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "verdanix/v1/gateway.pb.h"

namespace verdanix::test::frames {

// Builders of serialized ServerMessage frames, as the gateway sends them.

inline QByteArray bytes(const verdanix::v1::ServerMessage& m)
{
    const std::string s = m.SerializeAsString();
    // The size is passed explicitly because serialized data may contain zero bytes, where a C
    // string would end. The constructor copies, so the result outlives s.
    return QByteArray(s.data(), qsizetype(s.size()));
}

// Appends without clearing, so the field must start empty for it to equal values; the callers pass
// fields of new messages. Order and duplicates are kept.
inline void setList(google::protobuf::RepeatedPtrField<std::string>* out, const QStringList& values)
{
    for (const QString& v : values)
        *out->Add() = v.toStdString();
}

inline QByteArray quote(const QString& symbol, double price, qint64 ts, double bid = 0,
    double ask = 0, const QString& source = "sim")
{
    verdanix::v1::ServerMessage m;
    auto* q = m.mutable_quote();
    q->set_symbol(symbol.toStdString());
    q->set_price(price);
    q->set_bid(bid);
    q->set_ask(ask);
    q->set_ts(ts);
    q->set_source(source.toStdString());
    return bytes(m);
}

// ViewFixture delivers this after accepting the socket, then waits for the gateway state to become
// authed.
inline QByteArray authOk(const QString& user, const QStringList& codes)
{
    verdanix::v1::ServerMessage m;
    auto* a = m.mutable_auth_result();
    a->set_ok(true);
    a->set_user(user.toStdString());
    setList(a->mutable_entitlements(), codes);
    return bytes(m);
}

inline QByteArray authRejected(const QString& message)
{
    verdanix::v1::ServerMessage m;
    // The ok flag is not set here, so the rejection rests on its default value.
    m.mutable_auth_result()->set_message(message.toStdString());
    return bytes(m);
}

inline QByteArray ack(const QString& command, bool ok, const QString& message,
    const QString& symbol, const QString& function, const QString& range = {})
{
    verdanix::v1::ServerMessage m;
    auto* a = m.mutable_ack();
    a->set_command(command.toStdString());
    a->set_ok(ok);
    a->set_message(message.toStdString());
    a->set_symbol(symbol.toStdString());
    a->set_function(function.toStdString());
    a->set_range(range.toStdString());
    return bytes(m);
}

inline QByteArray error(const QString& message)
{
    verdanix::v1::ServerMessage m;
    m.mutable_error()->set_message(message.toStdString());
    return bytes(m);
}

// The count is not derived from the list: online 5 with two names goes out just like that.
inline QByteArray presence(quint32 online, const QStringList& users)
{
    verdanix::v1::ServerMessage m;
    m.mutable_presence()->set_online(online);
    setList(m.mutable_presence()->mutable_users(), users);
    return bytes(m);
}

inline QByteArray entitlements(const QString& username, const QStringList& codes)
{
    verdanix::v1::ServerMessage m;
    m.mutable_entitlements()->set_username(username.toStdString());
    setList(m.mutable_entitlements()->mutable_entitlements(), codes);
    return bytes(m);
}

inline QByteArray alert(qint64 ruleId, const QString& symbol, const QString& op, double threshold,
    double price, qint64 ts)
{
    verdanix::v1::ServerMessage m;
    auto* a = m.mutable_alert();
    a->set_rule_id(ruleId);
    // The same user that ServiceFixture::signIn() stores, so the alert belongs to the signed-in
    // user.
    a->set_username("alice");
    a->set_symbol(symbol.toStdString());
    a->set_op(op.toStdString());
    a->set_threshold(threshold);
    a->set_price(price);
    a->set_ts(ts);
    return bytes(m);
}

inline QByteArray news(const QString& id, const QString& headline, qint64 ts,
    const QString& symbol = {}, const QString& tone = {})
{
    verdanix::v1::ServerMessage m;
    auto* n = m.mutable_news();
    n->set_id(id.toStdString());
    n->set_symbol(symbol.toStdString());
    n->set_headline(headline.toStdString());
    n->set_source("Wire");
    // Derived from the id, so items with different ids get different links.
    n->set_url("https://news.example/" + id.toStdString());
    n->set_ts(ts);
    n->set_tone(tone.toStdString());
    return bytes(m);
}

// The sender is free, so a message can come from the signed-in user or from someone else.
inline QByteArray chat(
    const QString& channel, const QString& sender, const QString& body, qint64 ts)
{
    verdanix::v1::ServerMessage m;
    auto* c = m.mutable_chat();
    c->set_channel(channel.toStdString());
    c->set_sender(sender.toStdString());
    c->set_body(body.toStdString());
    c->set_ts(ts);
    return bytes(m);
}

/// A payload member from a newer schema (field 15), which this build does not know.
inline QByteArray unknownPayload() { return QByteArray::fromHex("7a03010203"); }

} // namespace verdanix::test::frames
