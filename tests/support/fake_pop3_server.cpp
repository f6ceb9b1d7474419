#include "support/fake_pop3_server.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSslSocket>
#include <QTimer>

#include <deque>
#include <utility>

namespace {
enum After { Nothing = 0, CloseAfter = 1, StartTlsAfter = 2, EndlessAfter = 3 };
const QByteArray ApopStamp = "<1896.697170952@fake.example>";
} // namespace

struct FakePop3Server::Session {
    QSslSocket* Socket = nullptr;
    QByteArray Buffer;
    bool Authorized = false;
    QByteArray GivenUser;
    QSet<int> Deleted;
    QByteArray PendingSaslFor; // mechanism whose response line comes next, or "ABORT"
    struct Outgoing {
        qint64 Due;
        QByteArray Bytes;
        int After;
    };
    std::deque<Outgoing> Queue;
    QElapsedTimer Clock;
    QTimer FlushTimer;
    bool Closing = false;
    bool Silent = false;    // SilentAfterMessages was reached
    bool Endless = false;   // sending an endless reply
    qint64 EndlessSent = 0; // bytes of it so far
};

FakePop3Server::FakePop3Server(QObject* parent) : QTcpServer(parent) {
    QFile file(QStringLiteral(FAKE_POP3_PEM));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray pem = file.readAll();
        m_certificate = QSslCertificate(pem, QSsl::Pem);
        const qsizetype keyStart = pem.indexOf("-----BEGIN PRIVATE KEY-----");
        m_key = QSslKey(pem.mid(keyStart), QSsl::Rsa, QSsl::Pem);
    }
}

FakePop3Server::~FakePop3Server() {
    for (Session* session : std::as_const(m_sessions)) {
        session->Socket->disconnect(this);
        session->Socket->abort();
        delete session;
    }
    qDeleteAll(m_finished);
}

bool FakePop3Server::Listen() {
    return listen(QHostAddress::LocalHost, 0);
}

quint16 FakePop3Server::ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QString FakePop3Server::CertificateSha256() const {
    return QString::fromLatin1(
        m_certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

void FakePop3Server::AddMessage(const QByteArray& raw, const QByteArray& uniqueId) {
    const QByteArray id =
        uniqueId.isEmpty() ? "uid-" + QByteArray::number(Mailbox.size() + 1) : uniqueId;
    Mailbox.append({raw, id});
}

void FakePop3Server::incomingConnection(qintptr descriptor) {
    auto* session = new Session;
    auto* socket = new QSslSocket(this);
    session->Socket = socket;
    session->Clock.start();
    session->FlushTimer.setSingleShot(true);
    connect(&session->FlushTimer, &QTimer::timeout, this, [this, session] { Flush(session); });
    socket->setSocketDescriptor(descriptor);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    m_sessions.insert(socket, session);
    Transcript.append(QStringLiteral("<CONNECT>"));

    connect(socket, &QSslSocket::readyRead, this, [this, session] { OnReadable(session); });
    connect(socket, &QSslSocket::encrypted, this,
            [this] { Transcript.append(QStringLiteral("<TLS>")); });
    connect(socket, &QSslSocket::bytesWritten, this, [this, session] {
        if (session->Endless)
            PumpEndless(session);
    });
    // The socket may disconnect while its own readyRead is being handled (a
    // reply that closes): the session goes only once control is back in the
    // event loop.
    connect(socket, &QSslSocket::disconnected, this, [this, session] {
        if (m_sessions.remove(session->Socket)) {
            session->Closing = true;
            session->FlushTimer.stop();
            session->Socket->deleteLater();
            m_finished.append(session);
            QMetaObject::invokeMethod(
                this, [this] { qDeleteAll(std::exchange(m_finished, {})); }, Qt::QueuedConnection);
        }
    });

    if (ImplicitTls)
        socket->startServerEncryption();
    const QByteArray step = "GREETING";
    if (SilentGreeting || NoReplyTo == step)
        return;
    QByteArray greeting = Greeting;
    if (ApopTimestamp)
        greeting += ' ' + ApopStamp;
    if (ErrOn == step)
        greeting = "-ERR not now";
    else if (GarbageStatusOn == step)
        greeting = "HELLO? this is not POP3";
    else if (OversizedLineOn == step)
        greeting = "+OK " + QByteArray(OversizedLineBytes, 'x');
    Answer(session, step, Line(greeting), DropAfterGreeting ? CloseAfter : Nothing);
}

void FakePop3Server::Answer(Session* session, const QByteArray& command, QByteArray reply,
                            int after) {
    if (command == WrongCountOn && command != "STAT" && command != "LIST" && command != "UIDL" &&
        command != "TOP" && command != "RETR")
        reply += reply;
    if (command == EndlessReplyOn) {
        // A multi-line reply loses its final ".", so its lines never end.
        const QByteArray end = Line(".");
        if (reply.size() > end.size() && reply.endsWith(end) &&
            reply.indexOf('\n') < reply.size() - end.size())
            reply.chop(end.size());
        after = EndlessAfter;
        session->Silent = true; // a reply without end: nothing can follow it
    }
    if (command == DropMidReplyOn) {
        reply = reply.left(std::max<qsizetype>(1, reply.size() / 2));
        after = CloseAfter;
    }
    Reply(session, reply, after);
}

void FakePop3Server::PumpEndless(Session* session) {
    const QByteArray line = Line("endless " + QByteArray(990, 'x'));
    while (!session->Closing && session->Socket->bytesToWrite() < 512 * 1024) {
        if (session->EndlessSent >= EndlessReplyLimit) {
            session->Endless = false;
            Close(session);
            return;
        }
        const QByteArray chunk = line.repeated(64);
        session->Socket->write(chunk);
        session->EndlessSent += chunk.size();
        BytesSent += chunk.size();
    }
}

QByteArray FakePop3Server::Line(const QByteArray& text) const {
    return text + (BareLf ? "\n" : "\r\n");
}

QByteArray FakePop3Server::MultiLine(const QByteArray& status,
                                     const QList<QByteArray>& lines) const {
    QByteArray out = Line(status);
    for (QByteArray line : lines) {
        if (line.startsWith('.'))
            line.prepend('.');
        out += Line(line);
    }
    return out + Line(".");
}

void FakePop3Server::Reply(Session* session, const QByteArray& bytes, int after) {
    session->Queue.push_back({session->Clock.elapsed() + ReplyDelayMs, bytes, after});
    Flush(session);
}

void FakePop3Server::Flush(Session* session) {
    while (!session->Queue.empty() && !session->Closing) {
        const qint64 wait = session->Queue.front().Due - session->Clock.elapsed();
        if (wait > 0) {
            if (!session->FlushTimer.isActive())
                session->FlushTimer.start(int(wait));
            return;
        }
        const Session::Outgoing out = session->Queue.front();
        session->Queue.pop_front();
        session->Socket->write(out.Bytes);
        BytesSent += out.Bytes.size();
        if (out.After == CloseAfter) {
            Close(session);
            return;
        }
        if (out.After == StartTlsAfter)
            session->Socket->startServerEncryption();
        if (out.After == EndlessAfter) {
            session->Endless = true;
            PumpEndless(session);
            return;
        }
    }
}

void FakePop3Server::Close(Session* session) {
    session->Closing = true;
    session->Socket->flush();
    session->Socket->disconnectFromHost();
}

void FakePop3Server::OnReadable(Session* session) {
    session->Buffer += session->Socket->readAll();
    qsizetype end;
    while (!session->Closing && (end = session->Buffer.indexOf('\n')) >= 0) {
        QByteArray line = session->Buffer.left(end);
        session->Buffer.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        MaxCommandsInFlight = std::max(MaxCommandsInFlight, int(session->Queue.size()) + 1);
        Handle(session, line);
    }
}

int FakePop3Server::Find(Session* session, const QByteArray& argument) const {
    bool ok = false;
    const int number = argument.toInt(&ok);
    if (!ok || number < 1 || number > Mailbox.size() || session->Deleted.contains(number))
        return 0;
    return number;
}

void FakePop3Server::Handle(Session* session, const QByteArray& line) {
    Transcript.append(QString::fromUtf8(line));
    if (!session->PendingSaslFor.isEmpty()) {
        const QByteArray mechanism = std::exchange(session->PendingSaslFor, QByteArray());
        if (mechanism == "ABORT") {
            Reply(session, Line("-ERR [AUTH] Authentication failed."));
            return;
        }
        QByteArray expected = (QByteArray(1, '\0') + User + '\0' + Password).toBase64();
        // The token the line carries, and the user it is sent for.
        const QByteArray decoded = QByteArray::fromBase64(line);
        const qsizetype tokenAt = decoded.indexOf("auth=Bearer ");
        const QByteArray token =
            tokenAt < 0 ? QByteArray() : decoded.mid(tokenAt + 12).split('\x01').value(0);
        const QByteArray good = AcceptToken ? token : AccessToken;
        if (mechanism == "XOAUTH2")
            expected = ("user=" + User + "\x01"
                                         "auth=Bearer " +
                        good + "\x01\x01")
                           .toBase64();
        else if (mechanism == "OAUTHBEARER")
            expected = ("n,a=" + User +
                        ",\x01"
                        "host=127.0.0.1\x01"
                        "port=" +
                        QByteArray::number(Port()) +
                        "\x01"
                        "auth=Bearer " +
                        good + "\x01\x01")
                           .toBase64();
        session->Authorized = line == expected;
        if (AcceptToken && mechanism != "PLAIN")
            session->Authorized = session->Authorized && AcceptToken(User, token);
        if (!session->Authorized && mechanism != "PLAIN") {
            // A refused token: the error as a challenge, then -ERR once answered.
            session->PendingSaslFor = "ABORT";
            Reply(session,
                  Line("+ " + QByteArray(R"({"status":"401","schemes":"bearer"})").toBase64()));
            return;
        }
        Reply(session, Line(session->Authorized ? "+OK logged in" : "-ERR [AUTH] bad credentials"));
        return;
    }
    const QList<QByteArray> words = line.split(' ');
    const QByteArray command = words.value(0).toUpper();
    const QByteArray argument = words.value(1);

    if (command == NoReplyTo) {
        session->Silent = true; // a stalled server answers nothing after it either
        return;
    }
    if (command == DropOn && !session->Silent) {
        Close(session);
        return;
    }
    const bool messageCommand = command == "TOP" || command == "RETR";
    if (DropAfterMessages > 0 && messageCommand && argument.toInt() > DropAfterMessages) {
        Close(session);
        return;
    }
    if (SilentAfterMessages > 0 && messageCommand && argument.toInt() > SilentAfterMessages)
        session->Silent = true;
    if (session->Silent)
        return;
    if (command == ErrOn) {
        Reply(session, Line("-ERR refused by request"));
        return;
    }
    if (command == GarbageStatusOn) {
        Reply(session, Line("HELLO? this is not POP3"));
        return;
    }
    if (command == OversizedLineOn) {
        Reply(session, Line("+OK " + QByteArray(OversizedLineBytes, 'x')));
        // No client reads on past such a line. Answering the requests
        // pipelined behind it with more of them would only spend the time
        // of the thread this server shares with the client under test.
        session->Silent = true;
        return;
    }

    QByteArray reply;
    int after = Nothing;
    const bool authorized = session->Authorized;
    if (command == "CAPA" && OfferCapa) {
        QList<QByteArray> capabilities;
        if (OfferTop)
            capabilities << "TOP";
        if (OfferUidl)
            capabilities << "UIDL";
        if (OfferPipelining)
            capabilities << "PIPELINING";
        if (OfferUser)
            capabilities << "USER";
        if (!SaslMechanisms.isEmpty())
            capabilities << "SASL " + SaslMechanisms.join(' ');
        if (OfferStls && !session->Socket->isEncrypted())
            capabilities << "STLS";
        reply = MultiLine("+OK capabilities follow", capabilities);
    } else if (command == "STLS" && OfferStls && !session->Socket->isEncrypted() && !authorized) {
        reply = Line("+OK begin TLS") + BytesAfterStls;
        after = StartTlsAfter;
    } else if (command == "USER" && OfferUser && !authorized) {
        session->GivenUser = argument;
        reply = Line("+OK");
    } else if (command == "PASS" && !authorized && !session->GivenUser.isEmpty()) {
        session->Authorized = session->GivenUser == User && line.mid(5) == Password;
        reply = Line(session->Authorized ? "+OK logged in" : "-ERR [AUTH] invalid password");
    } else if (command == "APOP" && ApopTimestamp && !authorized && NoApopSecrets) {
        reply = Line("-ERR [AUTH] APOP failed");
        if (CloseAfterApopRefusal)
            after = CloseAfter;
    } else if (command == "APOP" && ApopTimestamp && !authorized) {
        const QByteArray digest =
            QCryptographicHash::hash(ApopStamp + Password, QCryptographicHash::Md5).toHex();
        session->Authorized = argument == User && words.value(2) == digest;
        reply = Line(session->Authorized ? "+OK logged in" : "-ERR [AUTH] invalid password");
    } else if (command == "AUTH" && argument.toUpper() == "PLAIN" &&
               SaslMechanisms.contains("PLAIN") && !authorized) {
        if (words.size() < 3) {
            session->PendingSaslFor = "PLAIN";
            reply = Line("+ ");
        } else {
            const QByteArray expected = (QByteArray(1, '\0') + User + '\0' + Password).toBase64();
            session->Authorized = words.value(2) == expected;
            reply = Line(session->Authorized ? "+OK logged in" : "-ERR [AUTH] bad credentials");
        }
    } else if (command == "AUTH" && SaslMechanisms.contains(argument.toUpper()) &&
               argument.toUpper() != "PLAIN" && !authorized && words.size() == 2) {
        session->PendingSaslFor = argument.toUpper();
        reply = Line("+ ");
    } else if (command == "QUIT") {
        if (authorized) {
            QList<int> gone(session->Deleted.begin(), session->Deleted.end());
            std::sort(gone.begin(), gone.end(), std::greater<int>());
            for (int number : gone)
                Mailbox.removeAt(number - 1);
            session->Deleted.clear();
        }
        reply = Line("+OK bye");
        after = CloseAfter;
    } else if (!authorized) {
        reply = Line("-ERR not allowed now");
    } else if (command == "STAT") {
        qint64 total = 0;
        int count = 0;
        for (int i = 1; i <= Mailbox.size(); ++i) {
            if (!session->Deleted.contains(i)) {
                ++count;
                total += Mailbox.at(i - 1).Raw.size();
            }
        }
        if (command == WrongCountOn && count > 0) {
            --count;
            total -= Mailbox.last().Raw.size();
        }
        reply = Line("+OK " + QByteArray::number(count) + ' ' + QByteArray::number(total));
    } else if (command == "LIST" || (command == "UIDL" && OfferUidl)) {
        auto entry = [&](int n) {
            return QByteArray::number(n) + ' ' +
                   (command == "LIST" ? QByteArray::number(Mailbox.at(n - 1).Raw.size())
                                      : Mailbox.at(n - 1).UniqueId);
        };
        if (words.size() > 1) {
            const int n = Find(session, argument);
            reply = n ? Line("+OK " + entry(n)) : Line("-ERR no such message");
        } else {
            QList<QByteArray> lines;
            for (int n = 1; n <= Mailbox.size(); ++n) {
                if (!session->Deleted.contains(n))
                    lines << entry(n);
            }
            if (command == WrongCountOn && !lines.isEmpty())
                lines.removeLast();
            reply = MultiLine("+OK", lines);
        }
    } else if ((command == "TOP" && OfferTop) || command == "RETR") {
        const int n = Find(session, argument);
        if (!n) {
            reply = Line("-ERR no such message");
        } else {
            QList<QByteArray> lines = Mailbox.at(n - 1).Raw.split('\n');
            if (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
            for (QByteArray& l : lines) {
                if (l.endsWith('\r'))
                    l.chop(1);
            }
            if (command == "TOP" && command != WrongCountOn) {
                const int bodyLines = words.value(2).toInt();
                const qsizetype blank = lines.indexOf(QByteArray());
                if (blank >= 0)
                    lines = lines.mid(0, blank + 1 + bodyLines);
            }
            if (command == "RETR" && command == WrongCountOn)
                lines << "a line more than the message has"
                      << "and another";
            reply = MultiLine("+OK message follows", lines);
        }
    } else if (command == "DELE") {
        const int n = Find(session, argument);
        if (n)
            session->Deleted.insert(n);
        reply = Line(n ? "+OK marked" : "-ERR no such message");
    } else if (command == "NOOP") {
        reply = Line("+OK");
    } else if (command == "RSET") {
        session->Deleted.clear();
        reply = Line("+OK");
    } else {
        reply = Line("-ERR unknown command");
    }

    Answer(session, command, reply, after);
}
