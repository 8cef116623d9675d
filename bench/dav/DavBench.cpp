// Benchmarks of larkspur-dav against the floor: a plain static-file handler of the same
// HTTP library (libmicrohttpd, thread per connection) serving the same bytes, in the
// same run, over loopback.
//
//   dav_bench [--events N] [--seconds S] [--connections C] [--store LOCATION]
//
// The store is a file in a temporary folder, or with --store a postgresql:// database
// that holds no store yet (the benchmark makes one there and removes it at the end).
//
// feed      GET of the shared calendar with N events: full body, and 304 by ETag
// multiget  calendar-multiget of 1,000 events
// sync      sync-collection after 100 changed events: the first answer (the state is
//           rebuilt), then the following ones
// memory    the server's peak resident memory at the end
//
// Each figure is requests per second over C keep-alive connections for S seconds (at
// most 200,000 requests). The feed's figures and the floor's are taken in turns, with
// the same client and the same request text (the floor answers any path, and ignores
// the login); the ratio is floor / server, of requests per second and of the processor
// time each process spends on one request (the floor runs in a process of its own).
#include "ical/IcsStore.h"
#include "dav/Passwords.h"
#include "messaging/Folder.h"
#include "messaging/InfoStores.h"
#include "messaging/Message.h"
#include "messaging/Messages.h"
#include "messaging/PropTags.h"
#include "messaging/ServerAdmin.h"
#include "messaging/Session.h"
#include "store/Engine.h"

#include <microhttpd.h>
#include <sodium.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int Events = 10000;
double Seconds = 3;
int Connections = 4;
constexpr long MaxRequests = 200000;

// One keep-alive HTTP/1.1 connection; request() returns the status.
class Connection {
public:
    explicit Connection(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            throw std::runtime_error("cannot connect");
    }
    ~Connection() { ::close(m_fd); }

    int request(const std::string &text, std::size_t *bodySize = nullptr)
    {
        for (std::size_t sent = 0; sent < text.size();) {
            const ssize_t n = ::send(m_fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return -1;
            sent += static_cast<std::size_t>(n);
        }
        std::size_t end;
        while ((end = m_buf.find("\r\n\r\n")) == std::string::npos)
            if (!fill())
                return -1;
        const int status = std::atoi(m_buf.c_str() + 9);
        std::size_t length = 0;
        const std::string head = m_buf.substr(0, end);
        if (auto p = head.find("Content-Length: "); p != std::string::npos && status != 304)
            length = std::strtoul(head.c_str() + p + 16, nullptr, 10);
        if (text.rfind("HEAD", 0) == 0)
            length = 0;
        while (m_buf.size() < end + 4 + length)
            if (!fill())
                return -1;
        if (bodySize)
            *bodySize = length;
        m_buf.erase(0, end + 4 + length);
        return status;
    }

private:
    bool fill()
    {
        char chunk[65536];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buf.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    int m_fd;
    std::string m_buf;
};

struct Figure {
    double perSecond = 0;
    int status = 0;
    std::size_t bytes = 0;
    double cpuMicros = 0;   // the answering process's processor time per request
};

// The processor time a process has used (all its threads), in microseconds.
double cpuMicros(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::atof(field.c_str());
    return ticks * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Requests per second over Connections connections for `seconds`.
Figure measure(int port, const std::string &request, double seconds, pid_t answering = 0)
{
    const double cpuBefore = answering ? cpuMicros(answering) : 0;
    std::atomic<long> done{0};
    std::atomic<int> status{0};
    std::atomic<std::size_t> bytes{0};
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < Connections; ++c)
        threads.emplace_back([&] {
            Connection conn(port);
            while (Clock::now() < until && done < MaxRequests) {
                std::size_t size = 0;
                status = conn.request(request, &size);
                bytes = size;
                ++done;
            }
        });
    for (auto &t : threads)
        t.join();
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = answering ? (cpuMicros(answering) - cpuBefore) / static_cast<double>(done) : 0;
    return Figure{static_cast<double>(done) / secs, status, bytes, cpu};
}

Figure measure(int port, const std::string &request)
{
    return measure(port, request, Seconds);
}

// The server and the floor asked the same request text in turns (Rounds each, together
// Seconds per side), so that what else the machine does weighs on both alike.
constexpr int Rounds = 6;
std::pair<Figure, Figure> compare(int port, pid_t pid, int floorPort, pid_t floorPid, const std::string &request)
{
    Figure server, floor;
    for (int i = 0; i < Rounds; ++i) {
        const Figure s = measure(port, request, Seconds / Rounds, pid);
        const Figure f = measure(floorPort, request, Seconds / Rounds, floorPid);
        server = Figure{server.perSecond + s.perSecond / Rounds, s.status, s.bytes,
                        server.cpuMicros + s.cpuMicros / Rounds};
        floor = Figure{floor.perSecond + f.perSecond / Rounds, f.status, f.bytes, floor.cpuMicros + f.cpuMicros / Rounds};
    }
    return {server, floor};
}

// The floor: the bytes of one file from memory, with an ETag and 304.
struct Floor {
    std::string body;
    std::string etag = "\"floor\"";
};

enum MHD_Result floorAnswer(void *cls, MHD_Connection *c, const char *, const char *, const char *, const char *,
                            size_t *uploadSize, void **state)
{
    if (!*state) {
        *state = c;
        return MHD_YES;
    }
    *uploadSize = 0;
    auto *floor = static_cast<Floor *>(cls);
    const char *inm = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "If-None-Match");
    const bool same = inm && floor->etag == inm;
    MHD_Response *r = same ? MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT)
                           : MHD_create_response_from_buffer(floor->body.size(), floor->body.data(),
                                                             MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(r, "ETag", floor->etag.c_str());
    MHD_add_response_header(r, "Content-Type", "text/calendar; charset=utf-8");
    const MHD_Result q = MHD_queue_response(c, same ? 304 : 200, r);
    MHD_destroy_response(r);
    return q;
}

std::string readAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string event(int i)
{
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "BEGIN:VEVENT\r\nUID:bench-%d@example.org\r\nDTSTAMP:20240101T000000Z\r\n"
                  "DTSTART:2024%02d%02dT%02d0000Z\r\nDTEND:2024%02d%02dT%02d3000Z\r\nSUMMARY:Meeting %d\r\n"
                  "DESCRIPTION:Agenda item %d\\, notes to follow\r\nLOCATION:Room %d\r\nEND:VEVENT\r\n",
                  i, 1 + i % 12, 1 + i % 28, 8 + i % 9, 1 + i % 12, 1 + i % 28, 8 + i % 9, i, i, i % 40);
    return buf;
}

} // namespace

int main(int argc, char **argv)
{
    std::string location;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--events")
            Events = std::atoi(argv[i + 1]);
        else if (a == "--seconds")
            Seconds = std::atof(argv[i + 1]);
        else if (a == "--connections")
            Connections = std::atoi(argv[i + 1]);
        else if (a == "--store")
            location = argv[i + 1];
    }
    if (sodium_init() < 0)
        return 1;
    char pattern[] = "/tmp/larkspur-davbench-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    const fs::path store = location.empty() ? dir / "store.db" : fs::path(location);
    messaging::ServerAdmin::createStore(store);
    std::printf("store: %s\n", store::isServerLocation(store.native()) ? "PostgreSQL" : "SQLite");
    {
        messaging::ServerAdmin admin(store);
        admin.addUser("Ann Lee", std::string("AL"));
        admin.setEntryField("Ann Lee", messaging::PropTag::PasswordHash, dav::hashPassword("bench"));
    }
    std::vector<std::string> names;
    {
        std::string ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n";
        for (int i = 0; i < Events; ++i)
            ics += event(i);
        ics += "END:VCALENDAR\r\n";
        messaging::Session s(store);
        s.Logon("Administrator");
        auto shared = s.InfoStores().Item("Public Folders").RootFolder().Folders().Item(2).Folders().Item("Larkspur Calendar");
        larkspur::ics::importData(s, shared, ics, "bench.ics");
        for (const messaging::Message m : shared.Messages())
            names.push_back(m.ID() + ".ics");
        s.Logoff();
    }

    // The server as shipped, in a child process of its own (its memory is its own).
    const std::string exe = LARKSPUR_DAV_EXE;
    const std::string storeText = store.string();
    const fs::path log = dir / "log";
    std::vector<char *> args{const_cast<char *>(exe.c_str()), const_cast<char *>("--store"),
                             const_cast<char *>(storeText.c_str()), const_cast<char *>("--listen"),
                             const_cast<char *>("127.0.0.1:0"), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // The port is printed on standard error; here it goes to the log through a shell.
    const std::string command = "exec '" + exe + "' --store '" + storeText + "' --listen 127.0.0.1:0 2>'" + log.string() + "' >/dev/null";
    char *sh[] = {const_cast<char *>("/bin/sh"), const_cast<char *>("-c"), const_cast<char *>(command.c_str()), nullptr};
    posix_spawn(&pid, "/bin/sh", nullptr, nullptr, sh, environ);
    posix_spawn_file_actions_destroy(&files);
    int port = 0;
    for (int i = 0; i < 400 && !port; ++i) {
        std::smatch m;
        const std::string text = readAll(log);
        const std::regex re("127\\.0\\.0\\.1:([0-9]+)/");
        if (std::regex_search(text, m, re))
            port = std::stoi(m[1].str());
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!port) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const std::string auth = "Authorization: Basic QW5uIExlZTpiZW5jaA==\r\n"; // Ann Lee:bench
    const std::string feedGet = "GET /feeds/larkspur-calendar.ics HTTP/1.1\r\nHost: b\r\n" + auth + "\r\n";

    // The same bytes from the floor.
    Connection probe(port);
    const auto t0 = Clock::now();
    probe.request(feedGet);
    const double firstMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    Floor floor;
    {
        Connection c(port);
        c.request(feedGet);
    }
    // Fetch the body for the floor with a plain read.
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        const std::string req = "GET /feeds/larkspur-calendar.ics HTTP/1.1\r\nHost: b\r\nConnection: close\r\n" + auth + "\r\n";
        ::send(fd, req.data(), req.size(), 0);
        std::string all;
        char chunk[65536];
        for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
            all.append(chunk, static_cast<std::size_t>(n));
        ::close(fd);
        floor.body = all.substr(all.find("\r\n\r\n") + 4);
        const auto e = all.find("ETag: ");
        const std::string etag = all.substr(e + 6, all.find("\r\n", e) - e - 6);
        floor.etag = etag;
    }
    // The floor in a process of its own too, so that its processor time is its own.
    int ready[2];
    if (::pipe(ready) != 0)
        return 1;
    const pid_t floorPid = ::fork();
    if (floorPid == 0) {
        ::close(ready[0]);
        MHD_Daemon *daemon = MHD_start_daemon(MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL,
                                              0, nullptr, nullptr, &floorAnswer, &floor, MHD_OPTION_CONNECTION_TIMEOUT, 30u,
                                              MHD_OPTION_END);
        const int p = daemon ? MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT)->port : 0;
        if (::write(ready[1], &p, sizeof p) != sizeof p || !p)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    int floorPort = 0;
    if (::read(ready[0], &floorPort, sizeof floorPort) != sizeof floorPort || !floorPort) {
        std::fprintf(stderr, "the floor did not start\n");
        return 1;
    }
    ::close(ready[0]);

    std::printf("dav_bench: %d events, %d connections, %.1f s per figure; feed %zu bytes, first answer %.0f ms\n",
                Events, Connections, Seconds, floor.body.size(), firstMs);
    auto row = [&](const char *what, const std::string &request) {
        const auto [server, base] = compare(port, pid, floorPort, floorPid, request);
        std::printf("%-28s %9.0f req/s %6.1f us cpu (status %d)   floor %9.0f req/s %6.1f us cpu (status %d)   "
                    "ratio %.2f, cpu %.2f\n",
                    what, server.perSecond, server.cpuMicros, server.status, base.perSecond, base.cpuMicros,
                    base.status, base.perSecond / server.perSecond, server.cpuMicros / base.cpuMicros);
    };
    const std::string inm = "If-None-Match: " + floor.etag + "\r\n";
    row("feed, full body", feedGet);
    row("feed, 304", "GET /feeds/larkspur-calendar.ics HTTP/1.1\r\nHost: b\r\n" + auth + inm + "\r\n");

    std::string body = "<C:calendar-multiget xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
                       "<D:prop><D:getetag/><C:calendar-data/></D:prop>";
    const std::string cal = "/dav/calendars/Ann%20Lee/larkspur-calendar/";
    for (std::size_t i = 0; i < names.size() && i < 1000; ++i)
        body += "<D:href>" + cal + names[i] + "</D:href>";
    body += "</C:calendar-multiget>";
    auto report = [&](const std::string &xml) {
        return "REPORT " + cal + " HTTP/1.1\r\nHost: b\r\n" + auth + "Depth: 1\r\nContent-Type: application/xml\r\n"
               + "Content-Length: " + std::to_string(xml.size()) + "\r\n\r\n" + xml;
    };
    Figure multi = measure(port, report(body));
    std::printf("%-28s %9.0f req/s (status %d, %zu bytes)\n", "multiget of 1,000", multi.perSecond, multi.status,
                multi.bytes);

    // The sync token now, then 100 changed events.
    std::string token;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        const std::string xml = "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:sync-token/></D:prop></D:propfind>";
        const std::string req = "PROPFIND " + cal + " HTTP/1.1\r\nHost: b\r\nConnection: close\r\nDepth: 0\r\n" + auth
                                + "Content-Length: " + std::to_string(xml.size()) + "\r\n\r\n" + xml;
        ::send(fd, req.data(), req.size(), 0);
        std::string all;
        char chunk[65536];
        for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
            all.append(chunk, static_cast<std::size_t>(n));
        ::close(fd);
        const auto s = all.find("<D:sync-token>") + 14;
        token = all.substr(s, all.find("</D:sync-token>") - s);
    }
    {
        messaging::Session s(store);
        s.Logon("Administrator");
        auto shared = s.InfoStores().Item("Public Folders").RootFolder().Folders().Item(2).Folders().Item("Larkspur Calendar");
        int n = 0;
        for (messaging::Message m : shared.Messages()) {
            if (n++ >= 100)
                break;
            m.SetSubject(m.Subject() + " (moved)");
            m.Update();
        }
        s.Logoff();
    }
    const std::string sync = report("<D:sync-collection xmlns:D=\"DAV:\"><D:sync-token>" + token
                                    + "</D:sync-token><D:sync-level>1</D:sync-level><D:prop><D:getetag/></D:prop>"
                                      "</D:sync-collection>");
    const auto t1 = Clock::now();
    std::size_t syncBytes = 0;
    const int syncStatus = probe.request(sync, &syncBytes);
    std::printf("%-28s %9.0f ms   (status %d, %zu bytes; the state of %d events rebuilt)\n", "sync after 100 changes",
                std::chrono::duration<double, std::milli>(Clock::now() - t1).count(), syncStatus, syncBytes, Events);
    Figure again = measure(port, sync);
    std::printf("%-28s %9.0f req/s (status %d)\n", "the same sync again", again.perSecond, again.status);

    std::string hwm;
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM", 0) == 0)
                hwm = line.substr(6);
    }
    std::printf("%-28s %s\n", "server peak memory", hwm.c_str());
    ::kill(floorPid, SIGTERM);
    ::waitpid(floorPid, nullptr, 0);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!location.empty())
        store::removeStore(store);
    return 0;
}
