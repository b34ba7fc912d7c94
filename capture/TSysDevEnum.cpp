#include "capture/TSysDevEnum.h"

#include "capture/BackgroundWork.h"
#include "capture/CaptureError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace capture {
namespace {

constexpr std::size_t maxFriendlyName = 255;

// Where the providers put a camera's node: V4L2's sets "device.path"; PipeWire's carries
// its API's path, and PipeWire's object path is "<api>:<path>".
constexpr const char *pathKeys[] = {"device.path", "api.v4l2.path", "api.libcamera.path", "object.path"};

struct Listing {
    GstDeviceHandle device;
    std::vector<std::string> paths;
    bool throughPipeWire = false;
    bool alsoThroughPipeWire = false; // a direct entry whose PipeWire entry was folded into it
    std::string provider; // the factory name of the provider that listed it
};

std::string withoutApiPrefix(std::string path)
{
    for (const std::string prefix : {"v4l2:", "libcamera:"}) {
        if (path.starts_with(prefix))
            return path.substr(prefix.size());
    }
    return path;
}

Listing describe(GstDeviceHandle device, std::string provider)
{
    Listing listing{std::move(device), {}, false, false, std::move(provider)};
    const GstStructurePtr properties(gst_device_get_properties(listing.device.get()));
    if (!properties)
        return listing;
    // PipeWire's provider hands over the node's properties under this name.
    listing.throughPipeWire = gst_structure_has_name(properties.get(), "pipewire-proplist");
    for (const char *key : pathKeys) {
        if (const char *value = gst_structure_get_string(properties.get(), key); value && *value)
            listing.paths.push_back(withoutApiPrefix(value));
    }
    return listing;
}

bool sameCamera(const Listing &a, const Listing &b)
{
    return std::ranges::any_of(a.paths, [&](const std::string &p) { return std::ranges::count(b.paths, p) > 0; });
}

// A camera that PipeWire also offers is listed once, by its direct entry: the PipeWire entry
// goes when a direct one shares its path, whichever the monitor reported first.
std::vector<Listing> oneEntryPerCamera(std::vector<Listing> listings)
{
    std::vector<Listing> kept;
    for (Listing &listing : listings) {
        const auto same = std::ranges::find_if(kept, [&](const Listing &k) { return sameCamera(k, listing); });
        if (same == kept.end()) {
            kept.push_back(std::move(listing));
            continue;
        }
        const bool pipeWireTwins = same->throughPipeWire != listing.throughPipeWire;
        if (same->throughPipeWire && !listing.throughPipeWire)
            *same = std::move(listing);
        same->alsoThroughPipeWire = same->alsoThroughPipeWire || pipeWireTwins;
    }
    return kept;
}

// The same device in two listings: providers make new objects at each probe, with the same
// name and properties for as long as the device is there.
bool sameDevice(GstDevice *a, GstDevice *b)
{
    const GCharPtr nameA(gst_device_get_display_name(a));
    const GCharPtr nameB(gst_device_get_display_name(b));
    const GstStructurePtr propertiesA(gst_device_get_properties(a));
    const GstStructurePtr propertiesB(gst_device_get_properties(b));
    return g_strcmp0(nameA.get(), nameB.get()) == 0
           && (propertiesA && propertiesB ? gst_structure_is_equal(propertiesA.get(), propertiesB.get())
                                          : !propertiesA && !propertiesB);
}


using ProviderHandle = GstHandle<GstDeviceProvider, GstObjectTraits<GstDeviceProvider>>;
using Clock = std::chrono::steady_clock;

// The program's start, near enough: set as the program is loaded.
const Clock::time_point programStart = Clock::now();

} // namespace

// One question to a provider or a device node, answered on a thread of its own.
struct TSysDevEnum::Question {
    std::mutex mutex;
    std::condition_variable answeredNow;
    bool answered = false;
    std::vector<GstDeviceHandle> devices; // a listing's answer
    bool present = false;                 // a presence check's answer

    bool waitUntil(Clock::time_point deadline)
    {
        std::unique_lock lock(mutex);
        return answeredNow.wait_until(lock, deadline, [&] { return answered; });
    }
    bool isAnswered()
    {
        const std::lock_guard lock(mutex);
        return answered;
    }
    void answer(std::vector<GstDeviceHandle> found, bool there)
    {
        const std::lock_guard lock(mutex);
        devices = std::move(found);
        present = there;
        answered = true;
        answeredNow.notify_all();
    }
};

struct TSysDevEnum::Entry {
    GstDeviceHandle device;
    std::string friendlyName;
    std::string provider;
    // A V4L2 device's node, with the card and bus its driver names: enough to tell whether the
    // device is still there without asking its provider, which would open every camera.
    std::string node;
    std::string card;
    std::string busInfo;
    bool alsoThroughPipeWire = false;
};

namespace {
std::string stringProperty(GstDevice *device, const char *key);
} // namespace

// A provider kept started while the list lives, and the devices it has now, as it tells them
// on its own threads: a removal is known as it happens, so a camera choice asks nothing.
struct TSysDevEnum::LiveProvider {
    explicit LiveProvider(ProviderHandle p) : provider(std::move(p)), bus(gst_device_provider_get_bus(provider.get())) {}

    // Any thread: what the provider has told, under the lock.
    void added(GstDevice *device)
    {
        const std::lock_guard lock(mutex);
        present.push_back(GstDeviceHandle::refOf(device));
    }
    void removed(GstDevice *device)
    {
        const std::lock_guard lock(mutex);
        std::erase_if(present, [&](const GstDeviceHandle &d) { return d.get() == device; });
    }
    struct Presence {
        bool live = false;  // started: the answer below is the provider's own, as of now
        bool gone = false;
    };
    // A V4L2 device is known by its node: the provider describes it more fully once started
    // (from udev) than when it was only asked.
    Presence presenceOf(GstDevice *listed, const std::string &node)
    {
        const std::lock_guard lock(mutex);
        if (!started)
            return {};
        const auto same = [&](const GstDeviceHandle &d) {
            return node.empty() ? sameDevice(d.get(), listed) : stringProperty(d.get(), "device.path") == node;
        };
        return {true, std::ranges::none_of(present, same)};
    }

    const ProviderHandle provider;
    const GstBusHandle bus;
    gulong handler = 0;

    std::mutex mutex;
    bool starting = true;
    bool started = false;
    bool stopWanted = false;
    std::vector<GstDeviceHandle> present;
};

namespace {

using Question = TSysDevEnum::Question;
using LiveProvider = TSysDevEnum::LiveProvider;

// Runs the work on a detached thread of the program's background work: one that asks a provider
// may wait on it for ever. False when no thread could be started.
bool runAsking(std::function<void()> work)
{
    try {
        startBackgroundWork(std::move(work)).detach();
        return true;
    } catch (...) {
        return false;
    }
}

std::shared_ptr<Question> ask(std::function<void(Question &)> work)
{
    auto question = std::make_shared<Question>();
    if (!runAsking([question, work = std::move(work)] { work(*question); }))
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return question;
}

std::vector<GstDeviceHandle> devicesOf(GstDeviceProvider *provider)
{
    std::vector<GstDeviceHandle> devices;
    GList *found = gst_device_provider_get_devices(provider);
    for (GList *l = found; l; l = l->next)
        devices.emplace_back(GST_DEVICE(std::exchange(l->data, nullptr)));
    g_list_free(found);
    return devices;
}

using Questions = std::vector<std::pair<std::string, std::shared_ptr<Question>>>;

std::shared_ptr<Question> askForDevices(ProviderHandle provider)
{
    return ask([provider = std::move(provider)](Question &question) {
        question.answer(devicesOf(provider.get()), false);
    });
}

std::string factoryName(GstDeviceProvider *provider)
{
    GstDeviceProviderFactory *factory = gst_device_provider_get_factory(provider);
    return factory ? GST_OBJECT_NAME(factory) : "";
}

// The providers of the class a device monitor would ask, in its order (by rank): those no other
// of them hides.
std::vector<ProviderHandle> providersOf(const std::string &deviceClass)
{
    std::vector<ProviderHandle> providers;
    GList *factories = gst_device_provider_factory_list_get_device_providers(static_cast<GstRank>(1));
    for (GList *l = factories; l; l = l->next) {
        auto *factory = GST_DEVICE_PROVIDER_FACTORY(l->data);
        if (gst_device_provider_factory_has_classes(factory, deviceClass.c_str())) {
            if (GstDeviceProvider *provider = gst_device_provider_factory_get(factory))
                providers.emplace_back(provider);
        }
    }
    gst_plugin_feature_list_free(factories);
    std::set<std::string> hidden;
    for (const ProviderHandle &provider : providers) {
        gchar **names = gst_device_provider_get_hidden_providers(provider.get());
        for (gchar **name = names; name && *name; ++name)
            hidden.insert(*name);
        g_strfreev(names);
    }
    std::erase_if(providers, [&](const ProviderHandle &p) { return hidden.count(factoryName(p.get())) > 0; });
    return providers;
}

// Every provider of the class asked, each on a thread of its own, with the factory's name.
Questions askProviders(const std::string &deviceClass)
{
    Questions questions;
    for (ProviderHandle &provider : providersOf(deviceClass)) {
        std::string name = factoryName(provider.get());
        questions.emplace_back(std::move(name), askForDevices(std::move(provider)));
    }
    return questions;
}

// The providers asked ahead of the list, for one class; the next list of that class takes them.
struct EarlyListing {
    std::mutex mutex;
    std::condition_variable ready;
    std::string deviceClass; // empty: none to take
    std::optional<Questions> questions;
};

EarlyListing &earlyListing()
{
    static EarlyListing listing;
    return listing;
}

// The early questions for the class, once asked; none when no early listing is for it, or when
// it could not ask.
std::optional<Questions> takeEarlyListing(const std::string &deviceClass)
{
    EarlyListing &early = earlyListing();
    std::unique_lock lock(early.mutex);
    if (early.deviceClass.empty() || early.deviceClass != deviceClass)
        return std::nullopt;
    early.ready.wait(lock, [&] { return early.questions.has_value() || early.deviceClass.empty(); });
    early.deviceClass.clear();
    return std::exchange(early.questions, std::nullopt);
}

// A device the monitor would list: of the class, with caps.
bool listable(GstDevice *device, const std::string &deviceClass)
{
    const GstCapsHandle caps(gst_device_get_caps(device));
    return caps && !gst_caps_is_empty(caps.get()) && gst_device_has_classes(device, deviceClass.c_str());
}

std::string stringProperty(GstDevice *device, const char *key)
{
    const GstStructurePtr properties(gst_device_get_properties(device));
    const char *value = properties ? gst_structure_get_string(properties.get(), key) : nullptr;
    return value ? value : "";
}

constexpr const char *v4l2Provider = "v4l2deviceprovider";

// Whether the V4L2 node still holds the device listed: there, and with the same card and bus
// when it can be asked. A node that is there but cannot be opened (busy, not permitted) is left
// to the camera's own element, which says why.
bool nodeHolds(const std::string &node, const std::string &card, const std::string &busInfo)
{
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT && errno != ENODEV && errno != ENXIO;
    v4l2_capability capability{};
    bool same = true;
    if (::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
        const auto text = [](const __u8 *field, std::size_t size) {
            const auto *begin = reinterpret_cast<const char *>(field);
            return std::string(begin, strnlen(begin, size));
        };
        same = (card.empty() || card == text(capability.card, sizeof capability.card))
               && (busInfo.empty() || busInfo == text(capability.bus_info, sizeof capability.bus_info));
    }
    ::close(fd);
    return same;
}

// Provider's threads: its devices as they come and go.
void onProviderMessage(GstBus *, GstMessage *message, gpointer data)
{
    const std::shared_ptr<LiveProvider> live = static_cast<std::weak_ptr<LiveProvider> *>(data)->lock();
    if (!live)
        return;
    GstDevice *device = nullptr;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_ADDED) {
        gst_message_parse_device_added(message, &device);
        live->added(device);
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_REMOVED) {
        gst_message_parse_device_removed(message, &device);
        live->removed(device);
    }
    if (device)
        gst_object_unref(device);
}

// Whether the provider can be kept started: one that only probes tells no removal.
bool canStart(GstDeviceProvider *provider)
{
    return GST_DEVICE_PROVIDER_GET_CLASS(provider)->start != nullptr;
}

// Background thread: starts the provider, which may take as long as its service does, then takes
// its devices as of then; a list gone meanwhile has it stopped again.
void startLive(const std::shared_ptr<LiveProvider> &live)
{
    const bool started = gst_device_provider_start(live->provider.get());
    bool stop = false;
    {
        const std::lock_guard lock(live->mutex);
        live->starting = false;
        live->started = started;
        // Taken under the lock: a device told from now on is applied after this.
        if (started)
            live->present = devicesOf(live->provider.get());
        stop = started && live->stopWanted;
    }
    if (stop)
        gst_device_provider_stop(live->provider.get());
}

// Keeps the provider started from now on, off the calling thread; none when no thread is to be had.
std::shared_ptr<LiveProvider> keepStarted(ProviderHandle provider)
{
    auto live = std::make_shared<LiveProvider>(std::move(provider));
    gst_bus_enable_sync_message_emission(live->bus.get());
    live->handler = g_signal_connect_data(live->bus.get(), "sync-message", G_CALLBACK(onProviderMessage),
                                          new std::weak_ptr<LiveProvider>(live),
                                          [](gpointer p, GClosure *) { delete static_cast<std::weak_ptr<LiveProvider> *>(p); },
                                          GConnectFlags{});
    if (!runAsking([live] { startLive(live); })) {
        g_signal_handler_disconnect(live->bus.get(), live->handler);
        gst_bus_disable_sync_message_emission(live->bus.get());
        return nullptr;
    }
    return live;
}

constexpr const char *pipeWireProvider = "pipewiredeviceprovider";

// Set once a provider has been left started for the rest of the process.
std::atomic<bool> &leftStarted()
{
    static std::atomic<bool> left{false};
    return left;
}

// Lets the provider go: stopped off the calling thread, or by its starter once it has started.
// PipeWire's is left started, unheard, until the process ends: its stop (PipeWire 0.3.65) may
// destroy its registry proxy a second time, the proxy already freed, which corrupts the heap.
void letGo(const std::string &name, const std::shared_ptr<LiveProvider> &live)
{
    g_signal_handler_disconnect(live->bus.get(), live->handler);
    gst_bus_disable_sync_message_emission(live->bus.get());
    if (name == pipeWireProvider) {
        leftStarted() = true;
        return;
    }
    bool stop = false;
    {
        const std::lock_guard lock(live->mutex);
        live->stopWanted = true;
        stop = !live->starting && live->started;
        live->started = false;
    }
    if (stop && !runAsking([live] { gst_device_provider_stop(live->provider.get()); }))
        gst_device_provider_stop(live->provider.get());
}

} // namespace

void TSysDevEnum::startListing(const char *deviceClass)
{
    EarlyListing &early = earlyListing();
    {
        const std::lock_guard lock(early.mutex);
        if (!early.deviceClass.empty())
            return;
        early.deviceClass = deviceClass;
        early.questions.reset();
    }
    const bool started = runAsking([wanted = std::string(deviceClass)] {
        std::optional<Questions> questions;
        try {
            questions = askProviders(wanted);
        } catch (...) {
            // Nothing to hand over: the list asks the providers itself.
        }
        EarlyListing &listing = earlyListing();
        const std::lock_guard lock(listing.mutex);
        if (questions)
            listing.questions = std::move(questions);
        else
            listing.deviceClass.clear();
        listing.ready.notify_all();
    });
    if (!started) {
        const std::lock_guard lock(early.mutex);
        early.deviceClass.clear(); // no thread: the list asks the providers itself
    }
}

TSysDevEnum::TSysDevEnum(const char *deviceClass)
{
    const std::string wanted = deviceClass;
    std::optional<Questions> early = takeEarlyListing(wanted);
    const Questions questions = early ? std::move(*early) : askProviders(wanted);
    for (const auto &[provider, question] : questions)
        asked_[provider] = question;
    const Clock::time_point deadline = std::max(programStart + listingBudget, Clock::now() + leastListingPatience);
    std::vector<Listing> listings;
    for (const auto &[provider, question] : questions) {
        if (!question->waitUntil(deadline))
            continue; // left out, as if it had no camera
        for (const GstDeviceHandle &device : question->devices) {
            if (listable(device.get(), wanted))
                listings.push_back(describe(device, provider));
        }
        question->devices.clear();
    }
    for (Listing &listing : oneEntryPerCamera(std::move(listings))) {
        GstDevice *device = listing.device.get();
        const GCharPtr name(gst_device_get_display_name(device));
        Entry entry{listing.device, utf8Prefix(name.get(), maxFriendlyName), listing.provider, {}, {}, {},
                    listing.alsoThroughPipeWire};
        if (entry.provider == v4l2Provider) {
            entry.node = stringProperty(device, "device.path");
            entry.card = stringProperty(device, "v4l2.device.card");
            entry.busInfo = stringProperty(device, "v4l2.device.bus_info");
        }
        entries_.push_back(std::move(entry));
    }
    keepProvidersStarted();
}

void TSysDevEnum::keepProvidersStarted()
{
    for (const Entry &entry : entries_) {
        if (live_.count(entry.provider))
            continue;
        ProviderHandle provider(gst_device_provider_factory_get_by_name(entry.provider.c_str()));
        if (provider && canStart(provider.get())) {
            if (std::shared_ptr<LiveProvider> live = keepStarted(std::move(provider)))
                live_[entry.provider] = std::move(live);
        }
    }
}

TSysDevEnum::~TSysDevEnum()
{
    for (const auto &[name, live] : live_)
        letGo(name, live);
}

bool TSysDevEnum::providersLeftStarted()
{
    return leftStarted();
}

int TSysDevEnum::count() const
{
    return static_cast<int>(entries_.size());
}

const std::string &TSysDevEnum::friendlyName(int i) const
{
    return entries_.at(static_cast<std::size_t>(i)).friendlyName;
}

Moniker TSysDevEnum::moniker(int i) const
{
    if (i < 0 || i >= count())
        return {};
    const Entry &entry = entries_[static_cast<std::size_t>(i)];
    const bool byNode = !entry.node.empty();
    if (const auto live = live_.find(entry.provider); live != live_.end()) {
        const LiveProvider::Presence presence = live->second->presenceOf(entry.device.get(), entry.node);
        if (presence.gone)
            return {};
        // A V4L2 node may hold another camera now; its node tells.
        if (presence.live && !byNode)
            return Moniker(entry.device, entry.alsoThroughPipeWire);
    }
    const std::string key = byNode ? entry.node : entry.provider;
    // Still silent since it was last asked: not asked again, and not waited for; not known gone.
    if (const auto earlier = asked_.find(key); earlier != asked_.end() && !earlier->second->isAnswered())
        return Moniker(entry.device, entry.alsoThroughPipeWire);
    std::shared_ptr<Question> question;
    if (byNode) {
        question = ask([node = entry.node, card = entry.card, busInfo = entry.busInfo](Question &q) {
            q.answer({}, nodeHolds(node, card, busInfo));
        });
    } else {
        ProviderHandle provider(gst_device_provider_factory_get_by_name(entry.provider.c_str()));
        if (!provider)
            return {};
        question = ask([provider = std::move(provider), listed = entry.device](Question &q) {
            const std::vector<GstDeviceHandle> present = devicesOf(provider.get());
            q.answer({}, std::ranges::any_of(present, [&](const GstDeviceHandle &d) {
                         return sameDevice(d.get(), listed.get());
                     }));
        });
    }
    asked_[key] = question;
    // A late answer is no sign of a camera gone: a loaded machine answers late.
    if (question->waitUntil(Clock::now() + presencePatience) && !question->present)
        return {};
    return Moniker(entry.device, entry.alsoThroughPipeWire);
}

} // namespace capture
