// Root reads and writes every file whatever its permission bits; for as long
// as this lives, the process (and every program it starts) acts as an
// ordinary user instead, so that permission bits refuse it as they would
// refuse a user.
#pragma once

#include <cstdlib>
#include <stdexcept>

#include <unistd.h>

namespace quorbin::test {

class TOrdinaryUser {
public:
    static constexpr uid_t kNobody = 65534;
    TOrdinaryUser() {
        if (::geteuid() != 0)
            return;
        if (::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0)
            throw std::runtime_error("cannot act as an ordinary user");
        switched_ = true;
    }
    ~TOrdinaryUser() {
        if (switched_ && (::seteuid(0) != 0 || ::setegid(0) != 0))
            std::abort(); // every later test would run with the wrong rights
    }
    TOrdinaryUser(const TOrdinaryUser&) = delete;
    TOrdinaryUser& operator=(const TOrdinaryUser&) = delete;

private:
    bool switched_ = false;
};

} // namespace quorbin::test
