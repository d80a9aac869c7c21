/*
 * Hands a second start's files to the program already running, or makes this one the listener.
 * HandOff has to be tried before Listen, because Listen removes a name it cannot bind. Both sides
 * meet at name_, and the message is a QDataStream of kMagic and the file list. It has no length
 * field: the sender's disconnect marks its end, and only then does the listener parse it and emit
 * FilesReceived.
 */
#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

#include "app/command_line.h"
#include "platform/resources.h"

namespace {
constexpr unsigned kClassName = 24616;
constexpr int kConnectMs = 500;
constexpr int kWriteMs = 3000;
constexpr quint32 kMagic = 0x4F565331;  // "OVS1"
}  // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(name.isEmpty() ? InstanceName() : std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::InstanceName() { return InstanceNameForProfile(qEnvironmentVariable("ORVANTA_PROFILE")); }

QString SingleInstance::InstanceNameForProfile(const QString& profile) {
  QString name = LoadResString(kClassName) + QLatin1Char('-') + QString::number(getuid());
  if (!profile.isEmpty()) {
    const QByteArray path = QFileInfo(profile).absoluteFilePath().toUtf8();
    // The path is made absolute first, so a relative and a full spelling of one profile give the
    // same name. Twelve hex digits of the hash keep the socket name short.
    name += QLatin1Char('-') + QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex().left(12));
  }
  return name;
}

bool SingleInstance::HandOff(const QStringList& files) const {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(kConnectMs)) return false;
  QByteArray message;
  QDataStream out(&message, QIODevice::WriteOnly);
  out << kMagic << files;
  socket.write(message);
  if (!socket.waitForBytesWritten(kWriteMs)) return false;
  socket.disconnectFromServer();
  // The socket is local to this function, so the wait lets pending bytes leave before it is
  // destroyed. waitForDisconnected is not meant for a socket that is already unconnected, hence
  // the check.
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kWriteMs);
  return true;
}

bool SingleInstance::Listen() {
  server_ = new QLocalServer(this);
  // Takes effect only when set before listen.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name_)) {
    // Nobody answered HandOff: the name is a crashed instance's leftover.
    QLocalServer::removeServer(name_);
    if (!server_->listen(name_)) return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      // The message may arrive in pieces, so both lambdas share one buffer that lives as long as
      // their connections.
      auto buffer = std::make_shared<QByteArray>();
      connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] { buffer->append(socket->readAll()); });
      connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        socket->deleteLater();
        QDataStream in(*buffer);
        quint32 magic = 0;
        QStringList files;
        in >> magic >> files;
        // A peer that closes without a whole message is dropped silently. An empty list with the
        // right magic still emits.
        if (magic != kMagic || in.status() != QDataStream::Ok) return;
        emit FilesReceived(files);
      });
    }
  });
  return true;
}

QStringList AbsoluteFileArguments(const QStringList& arguments) {
  QStringList files;
  for (const QString& file : ParseCommandLine(arguments).fileNames) files << QFileInfo(file).absoluteFilePath();
  return files;
}
