#pragma once
// One running copy per user: the first copy takes an exclusive lock on "<id>.lock" in the
// runtime folder and holds it for life (the kernel frees it when the process dies, however it
// dies), and listens on "<id>.socket". A later copy finds the lock busy, hands its URL
// arguments to the holder there, one per line, and ends.

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;

namespace quillmar {

// True for an argument with a URL scheme ("scheme:..."), the only arguments passed on.
bool isUrlArgument(const std::string& argument);
// The URL arguments of a command line (without the program name), in order.
std::vector<std::string> urlArguments(const std::vector<std::string>& arguments);

class SingleInstance {
  public:
    enum class Outcome {
        holder,       // this copy runs; it holds the lock and listens
        busy,         // another copy holds the lock
        unavailable,  // the lock cannot be had for another reason; run alone
    };

    static constexpr qint64 kMaxForwardedBytes = 64 * 1024;
    static constexpr int kForwardTimeoutMs = 2000;

    // The runtime location (QStandardPaths) and the bundle identifier, or
    // "com.quillmar.autofillassist" without one.
    static SingleInstance forThisUser();
    SingleInstance(QString folder, QString id);
    ~SingleInstance();
    SingleInstance(SingleInstance&&) noexcept;
    SingleInstance& operator=(SingleInstance&&) = delete;

    // Takes the lock without waiting. `error` gets the reason when unavailable.
    Outcome acquire(std::string* error = nullptr);

    // The holder: listens for later copies and calls `onLine` on the main thread for each line
    // they send (empty lines skipped). False, with `error`, when it cannot listen.
    bool listen(std::function<void(const std::string& line)> onLine, std::string* error = nullptr);

    // A later copy: sends `urls` to the holder, one per line (line breaks inside a URL are
    // percent-encoded), waiting at most kForwardTimeoutMs. True when all were written.
    bool forward(const std::vector<std::string>& urls) const;

    // Closes the listener (the lock stays held).
    void stopListening();

    QString lockPath() const;
    QString socketPath() const;

  private:
    QString folder_;
    QString id_;
    int lockFd_ = -1;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace quillmar
