// Fuzz target for the maps service's replies: routes (walking, driving, transit), reverse
// geocoding and the street layer. The first byte picks the reader, the rest is the body.
// A reader either succeeds with valid coordinates everywhere or fails with an empty result.
//
// FUZZ_WRITE_SEEDS=DIR writes the seed inputs (replies shaped like the service's) and exits.
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "MapReplies.h"

namespace {

// Aborts on a failed property so the fuzzer records the input as a crash.
void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkPoints(const QList<MapCoordinate> &points)
{
    for (const MapCoordinate &c : points)
        check(c.isValid());
}

// The first byte of each seed is its reader, as picked in LLVMFuzzerTestOneInput: 0 to 2 are the
// three route kinds, 3 the address reader and 4 the street layer. The last seed is a route reply
// with a non-zero status, which exercises the failure path.
const char *const kSeeds[] = {
    "\x00{\"status\":0,\"result\":{\"start\":{\"location\":[30.27,120.15]},\"end\":{\"location\":[30.28,120.14]},"
    "\"plans\":[{\"duration\":{\"days\":0,\"hours\":0,\"minutes\":14},\"distance\":1200,\"routes\":[{\"points\":"
    "[[[30.27,120.15],[30.271,120.15]]],\"steps\":[{\"location\":[30.27,120.15],\"text\":\"向北出发\",\"direction\":0}]}]}]}}",
    "\x01{\"status\":0,\"result\":{\"start\":{\"location\":[30.27,120.15]},\"end\":{\"location\":[30.28,120.14]},"
    "\"plans\":[],\"waypoints\":[{\"name\":\"体育场路218号\",\"location\":[30.275,120.15]}]}}",
    "\x02{\"status\":0,\"result\":{\"start\":{\"location\":[30.27,120.15]},\"end\":{\"location\":[30.28,120.14]},"
    "\"plans\":[{\"duration\":{\"days\":0,\"hours\":0,\"minutes\":20},\"distance\":4200,\"price\":13.9,\"start\":[30.27,120.15],"
    "\"end\":[30.28,120.14],\"lines\":[{\"name\":\"K7路\",\"kind\":0,\"text\":\"在武林广场北站上车\",\"points\":[[30.27,120.15]],"
    "\"on\":{\"name\":\"a\",\"location\":[30.27,120.15]},\"off\":{\"name\":\"b\",\"location\":[30.28,120.15]}}],"
    "\"routes\":[{\"text\":\"步行约200米\",\"points\":[]},{\"text\":\"步行约200米，到达终点\",\"points\":[]}]}]}}",
    "\x03{\"status\":0,\"result\":{\"location\":[30.27,120.15],\"address\":\"浙江省杭州市下城区体育场路218号\"}}",
    "\x04{\"status\":0,\"result\":{\"streets\":[{\"name\":\"延安路\",\"kind\":\"street\",\"points\":[[30.26,120.16],[30.29,120.16]]}]}}",
    "\x00{\"status\":3,\"result\":{}}",
};

void writeSeeds(const QString &dir)
{
    QDir().mkpath(dir);
    int n = 0;
    for (const char *seed : kSeeds) {
        QFile f(dir + QStringLiteral("/seed%1").arg(n++));
        if (f.open(QIODevice::WriteOnly)) {
            // The kind byte may be NUL: write it, then the text after it.
            f.write(seed, 1);
            f.write(seed + 1);
        }
    }
}

} // namespace

// Creates the Qt application once; in seed-writing mode it writes the seeds and exits before any
// input is run.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int appArgc = 1;
    static char appName[] = "fuzz_map_replies";
    static char *appArgv[] = {appName, nullptr};
    new QCoreApplication(appArgc, appArgv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const QByteArray seeds = qgetenv("FUZZ_WRITE_SEEDS");
    if (!seeds.isEmpty()) {
        writeSeeds(QString::fromLocal8Bit(seeds));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // Any byte maps to one of the five readers; for example 7 gives 2 and 255 gives 0.
    const int kind = data[0] % 5;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // Starts at a non-zero value, so a reader that leaves it untouched is judged by the failure
    // rule.
    int error = -100;
    if (kind < 3) {
        const RouteResult r = MapReplies::route(body, MapReplies::Kind(kind), &error);
        if (error != 0) {
            // On failure nothing of the parse may leak through: no plans and no way nodes.
            check(r.plans.isEmpty() && r.wayNodes.isEmpty());
            return 0;
        }
        check(r.startNode.pt.isValid() && r.endNode.pt.isValid());
        // On success every point the result carries, in route legs, steps and transit stops, must
        // be a valid coordinate.
        for (const RoutePlan &p : r.plans) {
            for (const MapRoute &route : p.routes) {
                for (const auto &leg : route.points)
                    checkPoints(leg);
                for (const RouteStep &s : route.steps)
                    check(s.pt.isValid());
            }
            for (const TransitLine &l : p.lines) {
                checkPoints(l.points);
                check(l.getOnStop.pt.isValid() && l.getOffStop.pt.isValid());
            }
        }
    } else if (kind == 3) {
        const AddressResult a = MapReplies::address(body, &error);
        // A failed reverse geocode must have an empty address; a successful one must have a valid
        // location.
        check(error != 0 ? a.address.isEmpty() : a.location.isValid());
    } else {
        for (const MapStreet &s : MapReplies::streets(body)) {
            // Every street the reader returns must be at least a segment of two valid points.
            check(s.points.size() >= 2);
            checkPoints(s.points);
        }
    }
    return 0;
}
