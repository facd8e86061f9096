// Users, their passwords and keys, the files that hold them, and log-ins that are slowed.
#include "served_node.h"

#include "server/log_in.h"
#include "server/users.h"
#include "support/program.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <fmt/format.h>

using namespace server_tests;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

constexpr const char *key_line =
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFBYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhY ada@example";

TEST(Passwords, AreHashedByYescryptEachWithASaltOfItsOwn) {
    const std::string one = hash_password("secret"), other = hash_password("secret");
    EXPECT_THAT(one, StartsWith("$y$"));
    EXPECT_NE(one, other);
    EXPECT_TRUE(is_password("secret", one));
    EXPECT_FALSE(is_password("Secret", one));
    EXPECT_FALSE(is_password("", one));
    EXPECT_FALSE(is_password("secret", ""));
    EXPECT_FALSE(is_password(std::string_view("secret\0more", 11), one));
    EXPECT_FALSE(is_password(std::string(513, 'x'), one));
    for (const std::string &none : {std::string("secret"), std::string("$y$"), std::string("*"), one + "x"})
        EXPECT_FALSE(is_password("secret", none)) << none;
    EXPECT_THROW(hash_password(""), UserError);
    EXPECT_THROW(hash_password(std::string(513, 'x')), UserError);
}

TEST(PublicKeys, AreReadAndRefused) {
    EXPECT_EQ(public_key_of(std::string(key_line) + "\n").comment, "ada@example");
    // As much of a key as is read: its type, and a byte, two or three behind it.
    for (const char *good :
         {"ssh-rsa AAAAB3NzaC1yc2F4", "ssh-rsa AAAAB3NzaC1yc2F4eA==", "ssh-rsa AAAAB3NzaC1yc2F4eHg="})
        EXPECT_EQ(public_key_of(good).comment, "") << good;
    for (const char *bad :
         {"", "ssh-ed25519", "ssh-ed25519 AAAA", "ssh-ed25519 AAAAC", "ssh-rsa AAAAB3NzaC1yc2I4",
          "ssh-dss AAAAB3NzaC1kc3M=", "ssh-rsa AAAAC3NzaC1lZDI1NTE5AAAAIFBYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhY",
          "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5!!!!", "-----BEGIN OPENSSH PRIVATE KEY-----\nx\n"})
        EXPECT_THROW(public_key_of(bad), UserError) << bad;
}

// What a call is refused with; empty when it is not.
template <class Call>
std::string told(Call call) {
    try {
        call();
    } catch (const UserError &error) {
        return error.what();
    }
    return "";
}

TEST(Refusals, OfKeysNamesAndPasswordsSayWhatIsExpected) {
    const auto key = [](const std::string &line) { return told([&] { public_key_of(line); }); };
    const std::string lines =
        "public key: several lines or no text, expected one line such as \"ssh-ed25519 AAAA... name\"";
    EXPECT_EQ(key("ssh-ed25519\nAAAA"), lines);
    EXPECT_EQ(key(std::string("ssh-ed25519\0AAAA", 16)), lines);
    EXPECT_EQ(key("ssh-ed25519 \xff"), lines);
    EXPECT_EQ(key("ssh-dss AAAAB3NzaC1kc3M="),
              "public key: type 'ssh-dss', expected ssh-ed25519, ecdsa-sha2-nistp256, -384, -521 or ssh-rsa");
    // The length of the type stands before it, in four bytes; behind it comes the key.
    const std::string missing = "public key: no ssh-rsa key in base64 behind its type";
    EXPECT_EQ(key("ssh-rsa"), missing);
    EXPECT_EQ(key("ssh-rsa AAAA"), missing);
    EXPECT_EQ(key("ssh-rsa AAAAB3NzaC1yc2EA"), "");
    EXPECT_EQ(key("ssh-rsa \tAAAAB3NzaC1yc2EA  name of it "), "");
    EXPECT_EQ(public_key_of("ssh-rsa \tAAAAB3NzaC1yc2EA  name of it ").comment, "name of it");
    EXPECT_EQ(key("ssh-rsa AAAAB3NzaC1yc2E="), missing) << "nothing behind the type";
    EXPECT_EQ(key("ssh-rsa AQAAB3NzaC1yc2EA"), missing) << "its first byte is 1";
    EXPECT_EQ(key("ssh-rsa AAEAB3NzaC1yc2EA"), missing) << "its second byte is 1";
    EXPECT_EQ(key("ssh-rsa AAABB3NzaC1yc2EA"), missing) << "its third byte is 1";
    EXPECT_EQ(key("ssh-rsa AAAACHNzaC1yc2EA"), missing) << "its fourth byte is 8";
    const auto name = [](const std::string &text) { return told([&] { check_user_name(text); }); };
    EXPECT_EQ(name("a" + std::string(31, '0')), "");
    EXPECT_EQ(name("a.b_c-d"), "");
    for (const std::string &bad : {std::string(), "a" + std::string(32, '0'), std::string("0a"), std::string("`"),
                                   std::string("{"), std::string("A"), std::string("a b")})
        EXPECT_EQ(name(bad), "user name '" + bad + "': expected 1 to 32 of a-z, 0-9, '.', '_' and '-', a letter first");
    EXPECT_EQ(told([] { hash_password(""); }), "password: 0 bytes, expected 1 to 512");
    EXPECT_EQ(told([] { hash_password(std::string(513, 'x')); }), "password: 513 bytes, expected 1 to 512");
    EXPECT_EQ(told([] { hash_password(std::string("a\0b", 3)); }), "password: holds a zero byte, expected text");
    Users users;
    users.add({"ada", Role::admin, "", {}});
    EXPECT_EQ(told([&] {
                  users.add({"ada", Role::reader, "", {}});
              }),
              "user 'ada' is there already, expected a new name");
    EXPECT_EQ(told([&] { users.remove("eve"); }), "no user 'eve'");
}

class UserFiles : public testing::Test {
  protected:
    support::TemporaryFolder node_;
    StateFolder folder_{node_.path()};
};

TEST_F(UserFiles, KeepWhatIsWritten) {
    Users users;
    users.add({"bob", Role::operator_, "$y$hash", {}});
    users.add({"ada", Role::admin, "", {public_key_of(key_line)}});
    EXPECT_THROW(users.add({"ada", Role::reader, "", {}}), UserError);
    EXPECT_THROW(users.remove("eve"), UserError);
    users.write(folder_);
    const Users read = Users::read(folder_);
    ASSERT_EQ(read.all().size(), 2U);
    EXPECT_EQ(read.all().front().name, "ada");
    EXPECT_EQ(read.all().front().keys.front().blob, public_key_of(key_line).blob);
    EXPECT_EQ(read.find("bob")->role, Role::operator_);
}

TEST_F(UserFiles, AreTheirOwnersAlone) {
    Users().write(folder_);
    struct stat status = {};
    ASSERT_EQ(stat(folder_.path_of("users.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    chmod(folder_.path_of("users.json").c_str(), 0640);
    EXPECT_THROW(Users::read(folder_), StateError);
}

TEST_F(UserFiles, ThatAreDamagedAreToldAndNeverReadInPart) {
    Users users;
    users.add({"ada", Role::admin, "$y$hash", {}});
    users.write(folder_);
    const std::string whole = *folder_.read("users.json");
    for (std::size_t size = 0; size + 2 < whole.size(); ++size) {
        folder_.write("users.json", whole.substr(0, size));
        EXPECT_THROW(Users::read(folder_), StateError) << size;
    }
}

TEST_F(UserFiles, ThatSayWhatNoUserCanHaveAreRefused) {
    Users users;
    users.add({"ada", Role::admin, "$y$hash", {}});
    users.write(folder_);
    const std::string whole = *folder_.read("users.json");
    const auto refusal = [&](const std::string &part, const std::string &other) {
        std::string text = whole;
        EXPECT_NE(text.find(part), std::string::npos) << whole;
        folder_.write("users.json", text.replace(text.find(part), part.size(), other));
        try {
            Users::read(folder_);
        } catch (const StateError &error) {
            return std::string(error.what());
        }
        return std::string("taken");
    };
    EXPECT_THAT(refusal("\"version\": 1", "\"version\": 2"), HasSubstr("users.json: version 2, expected 1"));
    EXPECT_THAT(refusal("\"admin\"", "\"boss\""),
                HasSubstr("user ada: role 'boss', expected reader, operator or admin"));
    std::vector<PublicKey> keys(65, public_key_of(key_line));
    EXPECT_THAT(told([&] {
                    users.add({"bob", Role::reader, "", std::move(keys)});
                }),
                HasSubstr("user 'bob': 65 keys, expected at most 64"));
}

// What a users file of that text is refused with; empty when it is taken.
std::string refusal_of_file(const std::string &text) {
    return told([&] { Users::from_json(text); });
}

TEST(UserTexts, WithoutBoundAreRefusedAndNeverPrinted) {
    constexpr std::size_t levels = 100'000;
    const std::string deep = std::string(levels, '[') + std::string(levels, ']');
    const std::string refusal = "$: nested deeper than 8, expected the users of a node";
    EXPECT_EQ(refusal_of_file(R"({"version": )" + deep + R"(, "users": []})"), refusal);
    EXPECT_EQ(refusal_of_file(R"({"version": 1, "users": )" + deep + "}"), refusal);
    EXPECT_EQ(refusal_of_file(R"({"version": [[1]], "users": []})"), "version an array, expected 1");
    EXPECT_EQ(refusal_of_file(R"({"version": 1, "version": 1, "users": []})"),
              "$: the member \"version\" is given twice in one object, expected the users of a node");
    const std::string role(1'000'000, 'x');
    EXPECT_LT(refusal_of_file(R"({"version": 1, "users": [{"name": "ada", "role": ")" + role + R"("}]})").size(), 200U);
}

TEST(UserTexts, SayEachUserOnceInAnyOrder) {
    const auto entry = [](const std::string &name) {
        return R"({"name": ")" + name + R"(", "role": "reader", "password": "", "keys": []})";
    };
    const auto file = [](const std::string &users) { return R"({"version": 1, "users": )" + users + "}"; };
    const Users users = Users::from_json(file("[" + entry("bob") + "," + entry("ada") + "]"));
    ASSERT_EQ(users.all().size(), 2U);
    EXPECT_EQ(users.all().front().name, "ada");
    EXPECT_EQ(Users::from_json(users.json()).json(), users.json());
    EXPECT_EQ(refusal_of_file(file("[" + entry("bob") + "," + entry("ada") + "," + entry("bob") + "]")),
              "user 'bob' is there already, expected a new name");
    EXPECT_EQ(refusal_of_file(file("null")), "\"users\" is null, expected an array");
    EXPECT_EQ(refusal_of_file(file(R"({"ada": )" + entry("ada") + "}")), "\"users\" is an object, expected an array");
    EXPECT_EQ(refusal_of_file(file(R"([{"name": "ada", "role": "reader", "password": "", "keys": null}])")),
              "\"keys\" is null, expected an array");
    std::string keys = "\"" + std::string(key_line) + "\"";
    for (int i = 0; i < 64; ++i)
        keys += ", \"" + std::string(key_line) + "\"";
    EXPECT_EQ(refusal_of_file(file(R"([{"name": "ada", "role": "reader", "password": "", "keys": [)" + keys + "]}]")),
              "user 'ada': 65 keys, expected at most 64");
}

class StateFolders : public testing::Test {
  protected:
    // What a call is refused with.
    template <class Call>
    static std::string refusal(Call call) {
        try {
            call();
        } catch (const StateError &error) {
            return error.what();
        }
        return "taken";
    }
    std::size_t files() const {
        const std::filesystem::directory_iterator all(node_.path() / "server");
        return static_cast<std::size_t>(std::distance(begin(all), end(all)));
    }

    support::TemporaryFolder node_;
    StateFolder folder_{node_.path()};
};

TEST_F(StateFolders, OpenToOthersAreRefused) {
    folder_.write("key", "one");
    chmod((node_.path() / "server").c_str(), 0750);
    EXPECT_THAT(refusal([&] { folder_.write("key", "two"); }),
                HasSubstr("server: mode 0750, expected a folder that its owner alone may enter (0700)"));
    EXPECT_EQ(folder_.read("key"), "one");
}

TEST_F(StateFolders, ThatCannotBeMadeAreTold) {
    EXPECT_THAT(refusal([&] { StateFolder(node_.path() / "none").write("key", "one"); }),
                HasSubstr("none/server: cannot be made: No such file or directory"));
}

TEST_F(StateFolders, AreFolders) {
    std::ofstream(node_.path() / "server") << "x";
    chmod((node_.path() / "server").c_str(), 0600);
    EXPECT_THAT(refusal([&] { folder_.write("key", "one"); }),
                HasSubstr("server: mode 0600, expected a folder that its owner alone may enter (0700)"));
}

TEST_F(StateFolders, HoldFilesAlone) {
    folder_.write("other", "one");
    std::filesystem::create_directory(folder_.path_of("key"));
    chmod(folder_.path_of("key").c_str(), 0700);
    EXPECT_THAT(refusal([&] { folder_.read("key"); }),
                HasSubstr("key: mode 0700, expected a file that its owner alone may read and write (0600)"));
}

TEST_F(StateFolders, FollowNoLinks) {
    folder_.write("key", "one");
    std::filesystem::create_symlink("key", folder_.path_of("link"));
    EXPECT_THAT(refusal([&] { folder_.read("link"); }), HasSubstr("link: cannot be opened: "));
}

TEST_F(StateFolders, ReadNoFileThatIsTooLargeToBeTheirs) {
    folder_.write("key", "");
    std::filesystem::resize_file(folder_.path_of("key"), (std::size_t{64} << 20) + 1);
    EXPECT_THAT(refusal([&] { folder_.read("key"); }),
                HasSubstr("key: more than 67108864 bytes, expected a file of the server's"));
}

TEST_F(StateFolders, KeepNothingOfAFileThatCannotTakeItsPlace) {
    folder_.write("other", "one");
    std::filesystem::create_directory(folder_.path_of("key"));
    EXPECT_THAT(refusal([&] { folder_.write("key", "one"); }), HasSubstr("key: cannot be made: "));
    EXPECT_THAT(refusal([&] { folder_.remove("key"); }), HasSubstr("key: cannot be removed: "));
    EXPECT_EQ(files(), 2U);
}

TEST_F(StateFolders, KeepNothingOfAFileThatDoesNotFitOnTheDisk) {
    folder_.write("key", "one");
    const rlimit small{.rlim_cur = 100, .rlim_max = RLIM_INFINITY};
    rlimit before = {};
    getrlimit(RLIMIT_FSIZE, &before);
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string told = refusal([&] { folder_.write("key", std::string(101, 'x')); });
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);
    EXPECT_THAT(told, HasSubstr(": cannot be written: File too large"));
    EXPECT_EQ(folder_.read("key"), "one");
    EXPECT_EQ(files(), 1U);
}

TEST(StateFiles, AreMadeOnce) {
    const support::TemporaryFolder node;
    const StateFolder folder(node.path());
    EXPECT_EQ(folder.read("key"), std::nullopt);
    EXPECT_TRUE(folder.write_new("key", "one"));
    EXPECT_FALSE(folder.write_new("key", "two"));
    errno = EINTR; // of some call before
    EXPECT_EQ(folder.read("key"), "one");
    EXPECT_TRUE(folder.remove("key"));
    EXPECT_FALSE(folder.remove("key"));
    const StateFolder::Hold hold(folder, "word", false);
    try {
        const StateFolder::Hold another(folder, "word", false);
        ADD_FAILURE() << "held twice";
    } catch (const StateError &error) {
        EXPECT_EQ(error.what(), folder.path_of("word.lock").string() + ": held by another process");
    }
}

TEST(LogInDelays, GrowWithWrongGuessesAndEndWithARightOne) {
    LogInDelays delays;
    const LogInDelays::Clock::time_point now(std::chrono::hours(1));
    const auto wait = [&] { return std::chrono::duration<double>(std::max(delays.next_turn("a"), now) - now).count(); };
    EXPECT_EQ(wait(), 0);
    delays.failed("a", now);
    delays.failed("a", now);
    EXPECT_EQ(wait(), 0);
    delays.failed("a", now);
    EXPECT_EQ(wait(), 1);
    EXPECT_LE(delays.next_turn("b"), now);
    for (int i = 0; i < 20; ++i)
        delays.failed("a", now);
    EXPECT_EQ(wait(), 60);
    delays.succeeded("a");
    EXPECT_EQ(wait(), 0);
}

TEST(LogInDelays, AreForgottenAfterTenQuietMinutes) {
    LogInDelays delays;
    LogInDelays::Clock::time_point now(std::chrono::hours(1));
    const auto wait_after_guess = [&](std::chrono::seconds later) {
        now += later;
        delays.failed("a", now);
        return delays.next_turn("a") - now;
    };
    for (int i = 0; i < 4; ++i)
        delays.failed("a", now);
    EXPECT_EQ(delays.next_turn("a") - now, std::chrono::seconds(2));
    EXPECT_EQ(wait_after_guess(std::chrono::seconds(602)), std::chrono::seconds(4));
    EXPECT_LE(wait_after_guess(std::chrono::seconds(605)), std::chrono::seconds(0));
}

TEST(LogInDelays, KeepABoundedNumberOfAddresses) {
    LogInDelays delays;
    const LogInDelays::Clock::time_point now(std::chrono::hours(1));
    for (int i = 0; i < 3; ++i)
        delays.failed("first", now);
    EXPECT_GT(delays.next_turn("first"), now);
    for (std::size_t i = 0; i < LogInDelays::most_addresses; ++i)
        delays.failed(std::to_string(i), now);
    EXPECT_LE(delays.next_turn("first"), now);
}

class LogInsOfANode : public ServedNode {
  protected:
    void SetUp() override {
        Node::init(folder(), EXAMPLE_NODE);
        Users users;
        users.add({"ada", Role::admin, hash_password("secret"), {}});
        users.add({"bob", Role::reader, "", {public_key_of(key_line)}});
        users.write(StateFolder(folder()));
        restart();
    }

    std::string log_in(const std::string &user, const std::string &password) {
        const LogInAnswer answer = attempt("192.0.2.1", user, password)->get_future().get();
        return answer ? answer->user + " " + std::string(word_of(answer->role)) : "refused";
    }
    using Promise = std::shared_ptr<std::promise<LogInAnswer>>;
    // None: too many wait.
    Promise attempt(
        const std::string &address, const std::string &user, const std::string &password,
        std::function<bool()> is_wanted = [] { return true; }) {
        const auto promise = std::make_shared<std::promise<LogInAnswer>>();
        const bool waits =
            core().log_ins().password({"test", address, 1}, user, password, std::move(is_wanted),
                                      [promise](const LogInAnswer &answer) { promise->set_value(answer); });
        return waits ? promise : nullptr;
    }
    // From now on attempts of 192.0.2.1 wait.
    void slow_down(int failures) {
        for (int i = 0; i < failures; ++i)
            EXPECT_EQ(key("ada", public_key_of(key_line).blob), "refused");
    }
    std::string key(const std::string &user, const std::string &blob) {
        const LogInAnswer answer =
            core().log_ins().public_key({"test", "192.0.2.1", 1}, user, "ssh-ed25519", blob, true);
        return answer ? answer->user : "refused";
    }
};

TEST_F(LogInsOfANode, ByPasswordAndByKey) {
    EXPECT_EQ(log_in("ada", "secret"), "ada admin");
    EXPECT_EQ(log_in("ada", "wrong"), "refused");
    EXPECT_EQ(log_in("eve", "nobody"), "refused");
    EXPECT_EQ(log_in("ada", "secret"), "ada admin");
    // Without a password none fits, not even that of nobody.
    EXPECT_EQ(log_in("bob", "nobody"), "refused");
    EXPECT_EQ(key("bob", public_key_of(key_line).blob), "bob");
    EXPECT_EQ(key("ada", public_key_of(key_line).blob), "refused");
}

TEST_F(LogInsOfANode, TakeChangesOverWhenTheyAreTold) {
    Users users = Users::read(StateFolder(folder()));
    users.remove("ada");
    users.write(StateFolder(folder()));
    EXPECT_EQ(log_in("ada", "secret"), "ada admin");
    core().log_ins().reload();
    EXPECT_EQ(log_in("ada", "secret"), "refused");
}

TEST_F(LogInsOfANode, EndOrStayAsTheUserIsNow) {
    std::map<std::string, int> ended;
    const auto open = [&](const std::string &user, Role role) {
        return session(role, user, [&ended, user](SessionEnd end, SessionId by) {
            EXPECT_EQ(end, SessionEnd::killed);
            EXPECT_EQ(by, no_session);
            ++ended[user];
        });
    };
    open("ada", Role::admin);
    open("ada", Role::admin);
    const SessionId bob = open("bob", Role::reader);
    core().reload_users();
    EXPECT_TRUE(ended.empty());
    const StateFolder state(folder());
    Users users = Users::read(state);
    users.remove("ada");
    users.write(state);
    core().reload_users();
    EXPECT_EQ(ended, (std::map<std::string, int>{{"ada", 2}}));
    EXPECT_EQ(core().sessions().size(), 1U);
    EXPECT_EQ(answer(bob, Wait{}), "ok");
    users.remove("bob");
    users.add({"bob", Role::admin, "", {}});
    users.write(state);
    core().reload_users();
    EXPECT_EQ(ended["bob"], 1);
    EXPECT_TRUE(core().sessions().empty());
}

TEST_F(LogInsOfANode, AreSlowedAfterKeysThatAreProvenInVain) {
    const std::string blob = public_key_of(key_line).blob;
    const auto ask = [&] {
        return core().log_ins().public_key({"test", "192.0.2.1", 1}, "ada", "ssh-ed25519", blob, false);
    };
    const auto time_of_log_in = [&] {
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(log_in("ada", "secret"), "ada admin");
        return std::chrono::steady_clock::now() - begin;
    };
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(ask());
    EXPECT_LT(time_of_log_in(), std::chrono::milliseconds(900));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(key("ada", blob), "refused");
    EXPECT_GE(time_of_log_in(), std::chrono::milliseconds(900));
}

TEST_F(LogInsOfANode, AreSlowedAfterWrongGuesses) {
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(log_in("ada", "wrong"), "refused");
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(log_in("ada", "secret"), "ada admin");
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(900));
}

TEST_F(LogInsOfANode, AreSlowedByTheGuessesBeforeThemAlsoWhenTheyComeAtATime) {
    const auto begin = std::chrono::steady_clock::now();
    std::vector<Promise> guesses;
    for (int i = 0; i < 4; ++i)
        guesses.push_back(attempt("192.0.2.1", "ada", "wrong"));
    // Another address is let in meanwhile.
    EXPECT_TRUE(attempt("192.0.2.2", "ada", "secret")->get_future().get());
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(guesses[i]->get_future().get());
    EXPECT_FALSE(guesses[3]->get_future().get());
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(900));
}

// In MiB, since it was last forgotten.
int most_memory_held() {
    std::ifstream status("/proc/self/status");
    for (std::string word; status >> word;) {
        int kibibytes = 0;
        if (word == "VmHWM:" && status >> kibibytes)
            return kibibytes / 1024;
    }
    throw std::runtime_error("no VmHWM");
}

void forget_most_memory_held() {
    std::ofstream("/proc/self/clear_refs") << 5 << std::flush;
}

// A check takes 16 MiB.
TEST_F(LogInsOfANode, OfManyNodesAreCheckedAFewAtATime) {
    constexpr int count = 32, most_rise = 100;
    EventLog log(LogFormat::text, -1);
    const StateFolder state(folder());
    std::vector<std::unique_ptr<LogIns>> nodes;
    while (nodes.size() < count)
        nodes.push_back(std::make_unique<LogIns>(state, log));
    forget_most_memory_held();
    const int before = most_memory_held();
    std::vector<std::promise<LogInAnswer>> answers(count);
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_TRUE(nodes[i]->password(
            {"test", "192.0.2.1", 1}, "ada", "secret", [] { return true; },
            [&answers, i](const LogInAnswer &answer) { answers[i].set_value(answer); }));
    for (std::promise<LogInAnswer> &answer : answers)
        EXPECT_TRUE(answer.get_future().get());
    EXPECT_LT(most_memory_held() - before, most_rise);
}

TEST_F(LogInsOfANode, OfOneAddressLeaveRoomForOthers) {
    slow_down(8);
    for (std::size_t i = 0; i < LogIns::most_waiting_of_address; ++i)
        EXPECT_TRUE(attempt("192.0.2.1", "ada", "wrong"));
    EXPECT_FALSE(attempt("192.0.2.1", "ada", "secret"));
    EXPECT_TRUE(attempt("192.0.2.2", "ada", "secret")->get_future().get());
}

TEST_F(LogInsOfANode, LeaveTheirPlaceWhenNobodyWantsThem) {
    slow_down(4);
    const auto wanted = std::make_shared<std::atomic<bool>>(true);
    std::vector<Promise> guesses;
    for (std::size_t i = 0; i < LogIns::most_waiting_of_address; ++i)
        guesses.push_back(attempt("192.0.2.1", "ada", "wrong", [wanted] { return wanted->load(); }));
    EXPECT_FALSE(attempt("192.0.2.1", "ada", "secret"));
    *wanted = false;
    EXPECT_TRUE(attempt("192.0.2.1", "ada", "secret")->get_future().get());
    for (const Promise &guess : guesses)
        EXPECT_EQ(guess->get_future().wait_for(std::chrono::seconds(0)), std::future_status::timeout);
}

TEST_F(LogInsOfANode, OfOneIpv6NetworkAreOfOneAddress) {
    const std::string blob = public_key_of(key_line).blob;
    for (int i = 1; i <= 8; ++i)
        core().log_ins().public_key({"test", fmt::format("2001:db8::{}", i), 1}, "ada", "ssh-ed25519", blob, true);
    for (std::size_t i = 0; i < LogIns::most_waiting_of_address; ++i)
        EXPECT_TRUE(attempt(fmt::format("2001:db8::1:{}", i), "ada", "wrong"));
    EXPECT_FALSE(attempt("2001:db8::2:1", "ada", "secret"));
    EXPECT_TRUE(attempt("2001:db8:0:1::1", "ada", "secret")->get_future().get());
}

TEST(Networks, AreWhatOneClientHasForItsOwn) {
    EXPECT_EQ(network_of("0:0:1::1"), "0:0:1::/64");
    for (const auto &[address, network] :
         std::vector<std::pair<std::string, std::string>>{{"192.0.2.1", "192.0.2.1"},
                                                          {"2001:db8:0:1:2:3:4:5", "2001:db8:0:1::/64"},
                                                          {"2001:db8:0:1::", "2001:db8:0:1::/64"},
                                                          {"2001:db8:0:2::5", "2001:db8:0:2::/64"},
                                                          {"::1", "::/64"},
                                                          {"fe80::1%eth0", "fe80::/64%eth0"},
                                                          {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
                                                          {"unknown", "unknown"},
                                                          {"", ""}})
        EXPECT_EQ(network_of(address), network);
}

TEST_F(LogInsOfANode, WaitInBoundedNumber) {
    std::vector<std::string> addresses;
    const std::string blob = public_key_of(key_line).blob;
    for (std::size_t i = 0; i <= LogIns::most_waiting / LogIns::most_waiting_of_address; ++i) {
        addresses.push_back("192.0.2." + std::to_string(i + 1));
        for (int failures = 0; failures < 8; ++failures)
            core().log_ins().public_key({"test", addresses.back(), 1}, "ada", "ssh-ed25519", blob, true);
    }
    for (std::size_t i = 0; i < LogIns::most_waiting; ++i)
        EXPECT_TRUE(attempt(addresses[i / LogIns::most_waiting_of_address], "ada", "wrong")) << i;
    EXPECT_FALSE(attempt(addresses.back(), "ada", "secret"));
}

class UserCommand : public ServedNode {
  protected:
    support::Outcome user(std::vector<std::string> words, const std::string &input = "") {
        words.insert(words.begin(), {OCAMP_PROGRAM, "user"});
        words.insert(words.end(), {"--node", folder().string()});
        return support::run({.words = words, .input = input});
    }
};

TEST_F(UserCommand, AddsListsAndRemoves) {
    EXPECT_EQ(user({"list"}).out, "");
    EXPECT_EQ(user({"add", "ada", "--role", "admin"}, "secret\n").out, "ada: the user is added\n");
    EXPECT_EQ(user({"add", "ada"}, "secret\n").status, 2);
    support::write_file(folder() / "key.pub", key_line);
    EXPECT_EQ(user({"add", "bob", "--key", (folder() / "key.pub").string()}).status, 0);
    EXPECT_EQ(user({"list"}).out, "ada admin password\nbob reader keys:1\n");
    EXPECT_EQ(user({"passwd", "ada"}, "other\n").status, 0);
    EXPECT_TRUE(is_password("other", Users::read(StateFolder(folder())).find("ada")->password_hash));
    EXPECT_EQ(user({"rm", "bob"}).status, 0);
    EXPECT_EQ(user({"list"}).out, "ada admin password\n");
}

TEST_F(UserCommand, RefusesWhatIsNone) {
    EXPECT_THAT(user({"add", "Ada"}, "secret\n").err, HasSubstr("user name 'Ada': expected"));
    EXPECT_THAT(user({"add", "ada"}, "").err, HasSubstr("no password, expected one line"));
    EXPECT_THAT(user({"add", "ada"}, "\n").err, HasSubstr("password: 0 bytes"));
    EXPECT_THAT(user({"rm", "ada"}).err, HasSubstr("no user 'ada'"));
    EXPECT_EQ(user({"add", "ada", "--role", "root"}, "secret\n").status, 2);
    EXPECT_EQ(support::run({.words = {OCAMP_PROGRAM, "user", "list", "--node", "/nowhere"}}).status, 2);
    EXPECT_EQ(user({"list"}).out, "");
}

} // namespace
