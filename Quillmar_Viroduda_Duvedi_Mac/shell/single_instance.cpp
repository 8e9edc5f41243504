/*
 * Keeps one running copy per user. A non-blocking exclusive flock on a lock file in the user's
 * runtime folder decides the holder. The holder then listens on a local socket beside that file,
 * and a later copy forwards its URL arguments there, one per line. The lock lasts as long as the
 * open descriptor, so the kernel releases it when the holder's process ends. The socket side caps
 * what one connection may send and hands each complete, non-empty line to the listener's callback.
 */
#include "single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bundle/bundle_info.hpp"

namespace quillmar {
namespace {

// Used when the bundle identifier is unavailable, and it then names the lock and socket files.
constexpr const char* kDefaultIdentifier = "com.quillmar.autofillassist";
constexpr int kRetryPauseMs = 50;

// Follows the URL scheme syntax: a letter first, then letters, digits, '+', '-' or '.'.
bool isSchemeCharacter(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) {
        return letter;
    }
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Escapes line breaks so one URL cannot split into two lines on the socket: "a\nb" travels as
// "a%0Ab". Other characters pass unchanged.
std::string oneLine(const std::string& url) {
    std::string out;
    for (const char c : url) {
        if (c == '\n') {
            out += "%0A";
        } else if (c == '\r') {
            out += "%0D";
        } else {
            out += c;
        }
    }
    return out;
}

// Collects the lines of one connection, up to kMaxForwardedBytes in all.
void serveConnection(QLocalSocket* socket, std::function<void(const std::string&)> onLine) {
    // Shared pointers keep the buffer and byte count alive for both handlers, which live on after
    // this call.
    auto buffer = std::make_shared<std::string>();
    auto total = std::make_shared<qint64>(0);
    // Hands out each complete line, drops a trailing '\r', skips empty lines and keeps the rest
    // buffered. With flushPartial a last line without '\n' goes out too. For example, "a\r\n\nb"
    // gives "a", skips the empty line and keeps "b" until the flush.
    auto emitLines = [buffer, onLine](bool flushPartial) {
        std::size_t start = 0;
        for (std::size_t end; (end = buffer->find('\n', start)) != std::string::npos;
             start = end + 1) {
            std::string line = buffer->substr(start, end - start);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (!line.empty()) {
                onLine(line);
            }
        }
        buffer->erase(0, start);
        if (flushPartial && !buffer->empty()) {
            onLine(*buffer);
            buffer->clear();
        }
    };
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer, total, emitLines] {
        // Reads no more than the limit leaves, so the running total never passes
        // kMaxForwardedBytes.
        const qint64 room = SingleInstance::kMaxForwardedBytes - *total;
        const QByteArray bytes = socket->read(room > 0 ? room : 0);
        *total += bytes.size();
        buffer->append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        emitLines(false);
        // Complete lines within the limit have already gone out, and only the unfinished tail is
        // dropped. Clearing it before abort leaves a later flush nothing to emit.
        if (*total >= SingleInstance::kMaxForwardedBytes) {
            buffer->clear();  // a line cut off by the limit is not a URL
            socket->abort();
        }
    });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, emitLines] {
        emitLines(true);
        // deleteLater rather than delete, since this runs inside the socket's own signal.
        socket->deleteLater();
    });
}

}  // namespace

// Checks only the text before the first colon. "x-y:z" passes, while ":x", "1a:x" and text without
// a colon do not.
bool isUrlArgument(const std::string& argument) {
    const auto colon = argument.find(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(argument[i], i == 0)) {
            return false;
        }
    }
    return true;
}

// Keeps order and duplicates, and drops every argument that is not a URL.
std::vector<std::string> urlArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> urls;
    for (const auto& argument : arguments) {
        if (isUrlArgument(argument)) {
            urls.push_back(argument);
        }
    }
    return urls;
}

SingleInstance SingleInstance::forThisUser() {
    // An empty runtime folder is reported by acquire as unavailable.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const auto id = bundle::bundleIdentifier();
    return SingleInstance(folder, QString::fromStdString(id.value_or(kDefaultIdentifier)));
}

SingleInstance::SingleInstance(QString folder, QString id)
    : folder_(std::move(folder)), id_(std::move(id)) {}

// The moved-from object gets -1, so its destructor leaves the descriptor, now owned here, open.
SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : folder_(std::move(other.folder_)),
      id_(std::move(other.id_)),
      lockFd_(std::exchange(other.lockFd_, -1)),
      server_(std::move(other.server_)) {}

SingleInstance::~SingleInstance() {
    if (lockFd_ >= 0) {
        close(lockFd_);
    }
}

QString SingleInstance::lockPath() const {
    return QDir(folder_).filePath(id_ + ".lock");
}

QString SingleInstance::socketPath() const {
    return QDir(folder_).filePath(id_ + ".socket");
}

// Returns holder when the lock is taken and busy when another process holds it. Any other failure
// is unavailable, with a reason in `error` when one is given.
SingleInstance::Outcome SingleInstance::acquire(std::string* error) {
    if (folder_.isEmpty()) {
        if (error) {
            *error = "no runtime folder";
        }
        return Outcome::unavailable;
    }
    const QByteArray path = QFile::encodeName(lockPath());
    // Mode 0600 limits the file to the user, and O_CLOEXEC keeps programs this process runs from
    // inheriting the locked descriptor.
    const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) {
            *error = std::string("open: ") + std::strerror(errno);
        }
        return Outcome::unavailable;
    }
    int result;
    // A signal that interrupts flock makes it try again rather than fail.
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int cause = errno;
        close(fd);
        // EWOULDBLOCK means another process holds the lock. The descriptor is closed either way,
        // so only a holder keeps one.
        if (cause == EWOULDBLOCK) {
            return Outcome::busy;
        }
        if (error) {
            *error = std::string("flock: ") + std::strerror(cause);
        }
        return Outcome::unavailable;
    }
    // The descriptor stays open for the object's life, and closing it in the destructor releases
    // the lock.
    lockFd_ = fd;
    return Outcome::holder;
}

bool SingleInstance::listen(std::function<void(const std::string&)> onLine, std::string* error) {
    // Only the lock holder gets here, so a socket file left by a dead holder is stale.
    QLocalServer::removeServer(socketPath());
    server_ = std::make_unique<QLocalServer>();
    // UserAccessOption restricts the socket to the current user.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath())) {
        if (error) {
            *error = server_->errorString().toStdString();
        }
        server_.reset();
        return false;
    }
    QLocalServer* server = server_.get();
    // Several connections may be pending for one signal, so each of them is taken.
    QObject::connect(server, &QLocalServer::newConnection, server, [server, onLine] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            serveConnection(socket, onLine);
        }
    });
    return true;
}

void SingleInstance::stopListening() {
    server_.reset();
}

// Returns false when no connection is made within kForwardTimeoutMs, or when not every byte is
// written.
bool SingleInstance::forward(const std::vector<std::string>& urls) const {
    // The holder may have taken the lock and not be listening yet: try again until the time
    // is up.
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath(), QIODevice::WriteOnly);
        // Each attempt waits only for what is left of the overall time, never a negative amount.
        const qint64 left = kForwardTimeoutMs - clock.elapsed();
        if (socket.waitForConnected(static_cast<int>(std::max<qint64>(left, 0)))) {
            break;
        }
        socket.abort();
        // Gives up when a pause would reach the deadline, since no time would be left for another
        // attempt.
        if (clock.elapsed() + kRetryPauseMs >= kForwardTimeoutMs) {
            return false;
        }
        QThread::msleep(kRetryPauseMs);
    }
    QByteArray bytes;
    for (const auto& url : urls) {
        bytes += QByteArray::fromStdString(oneLine(url));
        bytes += '\n';
    }
    // write may leave bytes queued, so the loop waits until the queue is empty or a wait fails.
    bool written = socket.write(bytes) == bytes.size();
    while (written && socket.bytesToWrite() > 0) {
        written = socket.waitForBytesWritten(kForwardTimeoutMs);
    }
    // Disconnecting lets the holder's disconnected handler run. The result depends only on the
    // write.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(kForwardTimeoutMs);
    }
    return written;
}

}  // namespace quillmar
