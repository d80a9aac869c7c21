// One running program per user (and settings profile): a second start hands its files to the
// running one over a local socket and ends.
#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // `name`: the socket name; empty takes InstanceName().
  explicit SingleInstance(QString name = {}, QObject* parent = nullptr);
  ~SingleInstance() override;

  // String 24616 and the user id, with the settings profile's own mark when one is named.
  static QString InstanceName();
  static QString InstanceNameForProfile(const QString& profile);
  // True when a running instance took `files` (absolute paths; may be empty: it only comes
  // forward).
  bool HandOff(const QStringList& files) const;
  // Listens as the running instance; a name left by a crashed one is removed first. False when
  // listening failed.
  bool Listen();

 signals:
  void FilesReceived(const QStringList& files);

 private:
  QString name_;
  QLocalServer* server_ = nullptr;
};

// The command line's file arguments as absolute paths.
QStringList AbsoluteFileArguments(const QStringList& arguments);
