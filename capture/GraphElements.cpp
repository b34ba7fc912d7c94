// Walking and taking apart the elements of a bin.
#include "capture/GraphElements.h"

#include "capture/PlatformError.h"

namespace capture {
namespace {

// References to the objects of one of the owner's lists, taken under its lock.
template <typename Handle, typename T>
std::vector<Handle> referencesTo(GstObject *owner, GList *const &list)
{
    std::vector<Handle> references;
    // The list comes in by reference, so its head is read only once the lock is held. Each object
    // gains a reference before the unlock, so callers can unlink or remove while walking the copy,
    // though the real list changes under them.
    GST_OBJECT_LOCK(owner);
    for (GList *l = list; l; l = l->next)
        references.push_back(Handle::refOf(static_cast<T *>(l->data)));
    GST_OBJECT_UNLOCK(owner);
    return references;
}

std::vector<GstPadHandle> padsOf(GstElement *element)
{
    return referencesTo<GstPadHandle, GstPad>(GST_OBJECT(element), GST_ELEMENT_PADS(element));
}

} // namespace

std::vector<GstElementHandle> childrenOf(GstBin *bin)
{
    return referencesTo<GstElementHandle, GstElement>(GST_OBJECT(bin), GST_BIN_CHILDREN(bin));
}

void unlinkAllPads(GstElement *element)
{
    for (const GstPadHandle &pad : padsOf(element)) {
        const GstPadHandle peer(gst_pad_get_peer(pad.get()));
        if (!peer)
            continue;
        // gst_pad_unlink wants the source pad first. For a sink pad of this element the source is
        // the peer, so the two swap places.
        const bool isSource = GST_PAD_DIRECTION(pad.get()) == GST_PAD_SRC;
        GstPad *source = isSource ? pad.get() : peer.get();
        GstPad *sink = isSource ? peer.get() : pad.get();
        if (!gst_pad_unlink(source, sink))
            throw platformError("Could not unlink the pads of the graph", GST_CORE_ERROR_PAD);
    }
}

void removeElement(GstBin *bin, GstElement *element)
{
    // NULL comes before removal because the bin's reference may be the last one, and an element
    // must not be freed in a higher state. Only an outright failure throws here.
    if (gst_element_set_state(element, GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE)
        throw stateChangeError();
    if (!gst_bin_remove(bin, element))
        throw platformError("Could not remove an element from the graph", GST_CORE_ERROR_FAILED);
}

GstPadHandle firstSourcePad(GstElement *element)
{
    GstPadHandle found;
    GST_OBJECT_LOCK(element);
    // With several source pads the head of the list is taken; with none, the handle stays null.
    if (GList *pads = GST_ELEMENT(element)->srcpads)
        found = GstPadHandle::refOf(GST_PAD(pads->data));
    GST_OBJECT_UNLOCK(element);
    return found;
}

} // namespace capture
