#pragma once
// The core library's error type and the result type its components return.

#include <string>
#include <utility>
#include <variant>

namespace vantic {

class AppError {
public:
    enum class Kind { Internal, Lock, KeyAgreement, Json, Io };

    static AppError internal(std::string text) { return {Kind::Internal, std::move(text)}; }
    static AppError lock(std::string text) { return {Kind::Lock, std::move(text)}; }
    static AppError key_agreement() { return {Kind::KeyAgreement, {}}; }
    static AppError json(std::string library_message) { return {Kind::Json, std::move(library_message)}; }
    static AppError io(std::string system_message) { return {Kind::Io, std::move(system_message)}; }

    Kind kind() const { return kind_; }
    const std::string& payload() const { return payload_; }

    // The text the error renders, e.g. "Internal error: key not set".
    std::string display() const {
        switch (kind_) {
            case Kind::Internal: return "Internal error: " + payload_;
            case Kind::Lock: return "Lock error: " + payload_;
            case Kind::KeyAgreement: return "Key agreement error";
            case Kind::Json: return "Failed to parse JSON: " + payload_;
            case Kind::Io: return "I/O error: " + payload_;
        }
        return payload_;
    }

    bool operator==(const AppError&) const = default;

private:
    AppError(Kind kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}
    Kind kind_;
    std::string payload_;
};

// A value or an error (an AppError unless said otherwise); errors are values at component
// boundaries.
template <class T, class E = AppError>
class Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const E& error() const { return std::get<1>(state_); }

private:
    std::variant<T, E> state_;
};

struct Unit {
    bool operator==(const Unit&) const = default;
};
using Status = Result<Unit>;
inline Status success() { return Unit{}; }

}  // namespace vantic
