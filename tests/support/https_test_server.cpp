#include "support/https_test_server.h"

#include <QFile>
#include <QSslSocket>

HttpsTestServer::HttpsTestServer(QObject* parent) : QTcpServer(parent) {
    QFile file(QStringLiteral(LARKWATCH_TEST_PEM));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray pem = file.readAll();
        m_certificate = QSslCertificate(pem, QSsl::Pem);
        m_key = QSslKey(pem.mid(pem.indexOf("-----BEGIN PRIVATE KEY-----")), QSsl::Rsa, QSsl::Pem);
    }
}

bool HttpsTestServer::Listen() {
    return listen(QHostAddress::LocalHost, 0);
}

QString HttpsTestServer::Base() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(serverPort());
}

void HttpsTestServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QSslSocket(this);
    socket->setSocketDescriptor(descriptor);
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        ++ConnectionsClosed;
        socket->deleteLater();
    });
    // A client that refuses the certificate just goes away.
    connect(socket, &QSslSocket::errorOccurred, socket, [socket] { socket->abort(); });
    connect(socket, &QSslSocket::readyRead, this, [this, socket, request] {
        *request += socket->readAll();
        if (!request->contains("\r\n\r\n"))
            return;
        const QString path = QString::fromLatin1(request->split(' ').value(1));
        Requested.append(path);
        if (Silent)
            return;
        QByteArray response;
        if (Documents.contains(path)) {
            const QByteArray& body = Documents[path];
            response = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                       QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        } else {
            response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        socket->write(response);
        socket->disconnectFromHost();
    });
    socket->startServerEncryption();
}
