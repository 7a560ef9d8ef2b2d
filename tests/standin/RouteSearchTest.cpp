/*
 * Tests the RouteSearch client against the maps service on the standin server. Listener turns each
 * delegate callback into an Answer with a kind, an error and a copy of any result, and answered
 * waits until a given number of answers has arrived. SetUp points MapManager at the maps URL and
 * installs the listener before any search; TearDown cancels whatever is pending and restores the
 * HTTP timeout scale. The tests check that each search ends in exactly one callback, that invalid
 * input is refused at once without a request, how failures map to error codes, and that a new
 * search or cancel silences the previous one.
 */
#include <QCoreApplication>
#include <QPointer>

#include "Environment.h"
#include "MapManager.h"
#include "RouteSearch.h"
#include "StandinFixture.h"

namespace {

// The same two points the maps service tests use as track start and nearby café.
const MapCoordinate kTrack{30.27415, 120.15515};
const MapCoordinate kCafe{30.280527, 120.142358};

// hasResult tells a null result pointer apart from a result that came back empty.
struct Answer
{
    int kind = -1; // 0 walking, 1 driving, 2 transit, 3 address
    bool hasResult = false;
    int error = 0;
    RouteResult route;
    AddressResult address;
};

class Listener : public QObject, public RouteSearchDelegate
{
public:
    void onGetWalkingRouteResult(RouteSearch *, const RouteResult *r, int e) override { take(0, r, e); }
    void onGetDrivingRouteResult(RouteSearch *, const RouteResult *r, int e) override { take(1, r, e); }
    void onGetTransitRouteResult(RouteSearch *, const RouteResult *r, int e) override { take(2, r, e); }
    void onGetAddrResult(RouteSearch *, const AddressResult *r, int e) override
    {
        // Kind 3 marks an address answer; a null pointer leaves a default AddressResult.
        Answer a{3, r != nullptr, e, {}, r ? *r : AddressResult()};
        answers.append(a);
    }
    // Route answers share this path; the kind comes from the callback that was called.
    void take(int kind, const RouteResult *r, int e) { answers.append({kind, r != nullptr, e, r ? *r : RouteResult(), {}}); }
    QList<Answer> answers;
};

} // namespace

class RouteSearchTest : public StandinFixture
{
protected:
    void SetUp() override
    {
        StandinFixture::SetUp();
        MapManager::setServiceUrl(url(StandinServer::Maps));
        search.setDelegate(&listener);
    }
    // Cancelling first keeps a pending search from calling the listener after the test; the
    // timeout scale is global, so it is put back to 1.0 for the next test.
    void TearDown() override
    {
        search.cancel();
        Environment::instance().setHttpTimeoutScale(1.0);
        StandinFixture::TearDown();
    }
    // Returns false if waitFor gives up before n answers have arrived.
    bool answered(int n = 1) { return waitFor([&] { return listener.answers.size() >= n; }); }
    static PlanNode node(const MapCoordinate &c) { return {c, {}}; }

    Listener listener;
    RouteSearch search;
};

TEST_F(RouteSearchTest, AWalkArrivesWholeInOneCallback)
{
    ASSERT_TRUE(search.walkingSearch({}, node(kTrack), {}, node(kCafe)));
    ASSERT_TRUE(answered());
    // A short wait lets any second callback show up before the count is checked.
    QTest::qWait(20);
    ASSERT_EQ(listener.answers.size(), 1);
    const Answer &a = listener.answers[0];
    EXPECT_EQ(a.kind, 0);
    EXPECT_EQ(a.error, 0);
    ASSERT_EQ(a.route.plans.size(), 1);
    const RoutePlan &plan = a.route.plans[0];
    ASSERT_EQ(plan.routes.size(), 1);
    EXPECT_EQ(plan.routes[0].steps.size(), plan.routes[0].points.size());
    EXPECT_GT(plan.distance, 1000);
    EXPECT_NEAR(a.route.startNode.pt.latitude, kTrack.latitude, 1e-6);
    EXPECT_NEAR(a.route.endNode.pt.longitude, kCafe.longitude, 1e-6);
    const QList<StandinRequest> asked = standin().requestsFor("route/walking");
    ASSERT_EQ(asked.size(), 1);
    // The origin is sent with six decimals, latitude first.
    EXPECT_EQ(asked[0].queryValue("origin"), "30.274150,120.155150");

    ASSERT_TRUE(search.reverseGeocode(kTrack));
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(listener.answers[1].kind, 3);
    EXPECT_TRUE(listener.answers[1].address.address.startsWith("浙江省杭州市"));
}

// Latitude 91, a NaN longitude, a waypoint at longitude 200, an empty or blank city and latitude
// -91 are each refused by the call itself, with no callback and no request to the maps server.
TEST_F(RouteSearchTest, SearchesThatCannotStartSayNoAtOnce)
{
    EXPECT_FALSE(search.walkingSearch({}, node({91, 0}), {}, node(kCafe)));
    EXPECT_FALSE(search.drivingSearch({}, node(kTrack), {}, node({0, std::nan("")})));
    EXPECT_FALSE(search.drivingSearch({}, node(kTrack), {}, node(kCafe), {node({0, 200})}));
    EXPECT_FALSE(search.transitSearch(QString(), node(kTrack), node(kCafe)));
    EXPECT_FALSE(search.transitSearch(" ", node(kTrack), node(kCafe)));
    EXPECT_FALSE(search.reverseGeocode({-91, 0}));
    QTest::qWait(20);
    EXPECT_TRUE(listener.answers.isEmpty());
    EXPECT_TRUE(standin().requests(StandinServer::Maps).isEmpty());
}

TEST_F(RouteSearchTest, EveryFailureEndsInOneErrorAndDrivingStillGetsAResult)
{
    // Shrinks timeouts so the stalled case times out in about 200 ms.
    Environment::instance().setHttpTimeoutScale(0.02); // 10 s -> 200 ms
    const struct
    {
        const char *name;
        std::function<void(StandinServer &)> arrange;
        int error;
    } cases[] = {
        {"service status", [](StandinServer &) {}, 2},
        {"http 500", [](StandinServer &s) { s.setMethodFault("route/driving", StandinFault::Fail); }, RouteSearch::HttpStatus},
        {"stalled", [](StandinServer &s) { s.setMethodFault("route/driving", StandinFault::Stall); }, RouteSearch::TimedOut},
        {"dropped", [](StandinServer &s) { s.setMethodFault("route/driving", StandinFault::Drop); }, RouteSearch::NetworkError},
        {"not json", [](StandinServer &s) { s.setMethodFault("route/driving", StandinFault::NonJson); }, RouteSearch::BadReply},
        {"empty", [](StandinServer &s) { s.setMethodFault("route/driving", StandinFault::Empty); }, RouteSearch::BadReply},
        {"no plans", [](StandinServer &s) { s.setReply("route/driving", R"({"status":0,"result":{"start":{"location":[1,2]},"end":{"location":[1,2]}}})"); }, RouteSearch::BadReply},
        {"wrong type", [](StandinServer &s) { s.setReply("route/driving", R"({"status":"0","result":{}})"); }, RouteSearch::BadReply},
        {"negative status", [](StandinServer &s) { s.setReply("route/driving", R"({"status":-3,"result":{}})"); }, RouteSearch::BadReply},
        {"bad step", [](StandinServer &s) { s.setReply("route/driving", R"({"status":0,"result":{"start":{"location":[1,2]},"end":{"location":[1,2]},
            "plans":[{"duration":{"days":0,"hours":0,"minutes":1},"distance":5,"routes":[{"points":[],"steps":[{"location":[1,2],"text":3,"direction":0}]}]}]}})"); }, RouteSearch::BadReply},
    };
    // Faults and replies are reset before each case so one case's setup never leaks into the next.
    for (const auto &c : cases) {
        standin().clearFaults();
        standin().clearReplies();
        c.arrange(standin());
        listener.answers.clear();
        // The first case asks from 0,0, which the service refuses.
        const PlanNode from = node(std::string(c.name) == "service status" ? MapCoordinate{0, 0} : kTrack);
        ASSERT_TRUE(search.drivingSearch({}, from, {}, node(kCafe))) << c.name;
        ASSERT_TRUE(answered()) << c.name;
        QTest::qWait(30);
        ASSERT_EQ(listener.answers.size(), 1) << c.name;
        EXPECT_EQ(listener.answers[0].error, c.error) << c.name;
        // Driving always hands over a result object, with empty plans, even when it reports an
        // error.
        EXPECT_TRUE(listener.answers[0].hasResult) << c.name;
        EXPECT_TRUE(listener.answers[0].route.plans.isEmpty()) << c.name;
    }
    // Walking and transit get no result with an error.
    standin().setMethodFault("route/walking", StandinFault::Fail);
    listener.answers.clear();
    ASSERT_TRUE(search.walkingSearch({}, node(kTrack), {}, node(kCafe)));
    ASSERT_TRUE(answered());
    EXPECT_FALSE(listener.answers[0].hasResult);
}

TEST_F(RouteSearchTest, ANewSearchOrACancelSilencesTheOneBefore)
{
    // The walk is held back 200 ms; starting transit meanwhile replaces it, so only the transit
    // answer arrives within the 300 ms wait.
    standin().setMethodFault("route/walking", StandinFault::Delay, 200);
    ASSERT_TRUE(search.walkingSearch({}, node(kTrack), {}, node(kCafe)));
    ASSERT_TRUE(search.transitSearch("杭州市", node(kTrack), node(kCafe)));
    ASSERT_TRUE(answered());
    QTest::qWait(300);
    ASSERT_EQ(listener.answers.size(), 1);
    EXPECT_EQ(listener.answers[0].kind, 2);

    listener.answers.clear();
    ASSERT_TRUE(search.walkingSearch({}, node(kTrack), {}, node(kCafe)));
    ASSERT_TRUE(search.reverseGeocode(kTrack));
    // Cancel silences both the pending walk and the geocode, and leaves the search idle.
    search.cancel();
    QTest::qWait(300);
    EXPECT_TRUE(listener.answers.isEmpty());
    EXPECT_FALSE(search.isSearching());
}
