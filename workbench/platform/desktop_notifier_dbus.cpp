// Desktop notifications through the freedesktop notification service on the D-Bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>

#include "platform/desktop_notifier.h"

namespace mrv {

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";

class DBusNotifier : public DesktopNotifier {
 public:
  explicit DBusNotifier(std::string bus_address) : address_(std::move(bus_address)) {}
  ~DBusNotifier() override {
    if (!connection_name_.isEmpty()) QDBusConnection::disconnectFromBus(connection_name_);
  }

  void Notify(const DesktopNotice& notice, std::function<void(bool taken)> done) override {
    QDBusConnection bus = Bus();
    if (!bus.isConnected()) {
      if (done) done(false);
      return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    QVariantMap hints;
    // 1 normal, 2 critical: a failed build stays until the user has seen it.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(notice.failed ? 2 : 1));
    // The menu entry and the theme icon that the installation gives the program.
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("morvane"));
    call << QStringLiteral("MorvaneW")              // app_name
         << 0u                                      // replaces_id
         << QStringLiteral("morvane")               // app_icon
         << QString::fromStdString(notice.summary)  // summary
         << QString::fromStdString(notice.body)     // body
         << QStringList()                           // actions
         << hints                                   // hints
         << -1;                                     // expire_timeout: the server's
    // Never waits: a service that is slow to answer, or missing, does not hold the window.
    QDBusPendingCall pending = bus.asyncCall(call);
    if (!done) return;
    auto* watcher = new QDBusPendingCallWatcher(pending, QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done](QDBusPendingCallWatcher* w) {
                       const bool taken = !w->isError();
                       w->deleteLater();
                       done(taken);
                     });
  }

 private:
  QDBusConnection Bus() {
    if (address_.empty()) return QDBusConnection::sessionBus();
    if (connection_name_.isEmpty()) {
      static std::atomic<int> serial{0};
      connection_name_ = QStringLiteral("morvane-notifier-%1").arg(++serial);
      return QDBusConnection::connectToBus(QString::fromStdString(address_), connection_name_);
    }
    return QDBusConnection(connection_name_);
  }

  std::string address_;
  QString connection_name_;
};

}  // namespace

std::unique_ptr<DesktopNotifier> MakeDBusNotifier(const std::string& bus_address) {
  return std::make_unique<DBusNotifier>(bus_address);
}

}  // namespace mrv
