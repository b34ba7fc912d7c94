/* Prints "R G B" (0 to 255, rounded), the mean colour of a square patch: of a window's client
 * area as the X server shows it, or of a binary PPM file (djpeg's output); or the colour of each
 * pixel of one column of a window, top down, one a line. The end-to-end tests look at colours
 * dozens of times a run; one small process a look costs far less than two of ImageMagick's,
 * most of all in the kernel tests' emulated guests.
 *
 *   patch_colour window WINDOW-ID CLIENT-HEIGHT X Y SIZE
 *       X, Y: the patch's corner in the client area, which is the window's lowest CLIENT-HEIGHT
 *       rows (the menu bar takes the rest, and must be 1 to 79 rows high)
 *   patch_colour ppm FILE X Y SIZE
 *   patch_colour column WINDOW-ID X
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct Sums {
    unsigned long red, green, blue, count;
};

static void printMean(const struct Sums *sums)
{
    const unsigned long n = sums->count, half = n / 2;
    printf("%lu %lu %lu\n", (sums->red + half) / n, (sums->green + half) / n, (sums->blue + half) / n);
}

/* A failed request (the window gone, the patch outside it) is this run's failure, not the
 * default handler's exit with a protocol dump. */
static int requestFailed;
static int noteError(Display *display, XErrorEvent *error)
{
    (void)display;
    (void)error;
    requestFailed = 1;
    return 0;
}

/* A mask's lowest set bit and width, to take an 8-bit channel out of a pixel of any depth. */
static unsigned channel(unsigned long pixel, unsigned long mask)
{
    if (!mask) return 0;
    int shift = 0, bits = 0;
    while (!((mask >> shift) & 1)) ++shift;
    while ((mask >> (shift + bits)) & 1) ++bits;
    const unsigned long value = (pixel & mask) >> shift, top = (1ul << bits) - 1;
    return (unsigned)((value * 255 + top / 2) / top);
}

/* The display, with the window's attributes; NULL (having said why) when either is missing. */
static Display *openWindow(const char *id, Window *window, XWindowAttributes *attributes)
{
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "patch_colour: cannot open the display\n");
        return NULL;
    }
    XSetErrorHandler(noteError);
    *window = (Window)strtoul(id, NULL, 0);
    if (!XGetWindowAttributes(display, *window, attributes) || requestFailed) {
        fprintf(stderr, "patch_colour: no window %s\n", id);
        XCloseDisplay(display);
        return NULL;
    }
    return display;
}

/* The image of a rectangle of the window; NULL (having said why) when it cannot be read. */
static XImage *readWindow(Display *display, Window window, const char *id, int x, int y,
                          int width, int height)
{
    XImage *image = XGetImage(display, window, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    XSync(display, False);
    if (image && !requestFailed) return image;
    fprintf(stderr, "patch_colour: cannot read %dx%d+%d+%d of window %s\n", width, height, x, y, id);
    if (image) XDestroyImage(image);
    return NULL;
}

static int windowPatch(const char *id, int clientHeight, int x, int y, int size)
{
    Window window;
    XWindowAttributes attributes;
    Display *display = openWindow(id, &window, &attributes);
    if (!display) return 1;
    const int bar = attributes.height - clientHeight;
    if (bar <= 0 || bar >= 80) {
        fprintf(stderr, "patch_colour: window height %d: no menu bar above the client area?\n",
                attributes.height);
        XCloseDisplay(display);
        return 1;
    }
    XImage *image = readWindow(display, window, id, x, bar + y, size, size);
    if (!image) {
        XCloseDisplay(display);
        return 1;
    }
    struct Sums sums = {0, 0, 0, 0};
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            sums.red += channel(pixel, image->red_mask);
            sums.green += channel(pixel, image->green_mask);
            sums.blue += channel(pixel, image->blue_mask);
            ++sums.count;
        }
    }
    XDestroyImage(image);
    XCloseDisplay(display);
    printMean(&sums);
    return 0;
}

static int windowColumn(const char *id, int x)
{
    Window window;
    XWindowAttributes attributes;
    Display *display = openWindow(id, &window, &attributes);
    if (!display) return 1;
    XImage *image = readWindow(display, window, id, x, 0, 1, attributes.height);
    XCloseDisplay(display);
    if (!image) return 1;
    for (int row = 0; row < attributes.height; ++row) {
        const unsigned long pixel = XGetPixel(image, 0, row);
        printf("%u %u %u\n", channel(pixel, image->red_mask), channel(pixel, image->green_mask),
               channel(pixel, image->blue_mask));
    }
    XDestroyImage(image);
    return 0;
}

/* The next number of a PPM header, past blanks and comments. */
static int headerNumber(FILE *file, long *value)
{
    int c;
    for (;;) {
        c = getc(file);
        if (c == '#') {
            while (c != '\n' && c != EOF) c = getc(file);
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            break;
        }
    }
    if (c < '0' || c > '9') return 0;
    ungetc(c, file);
    return fscanf(file, "%ld", value) == 1;
}

static int ppmPatch(const char *path, int x, int y, int size)
{
    FILE *file = fopen(path, "rb");
    if (!file) {
        fprintf(stderr, "patch_colour: cannot open %s\n", path);
        return 1;
    }
    long width, height, maxValue;
    char magic[3] = {0};
    const int valid = fread(magic, 1, 2, file) == 2 && strcmp(magic, "P6") == 0 &&
                      headerNumber(file, &width) && headerNumber(file, &height) &&
                      headerNumber(file, &maxValue) && maxValue > 0 && maxValue < 256 &&
                      getc(file) != EOF;
    if (!valid || x < 0 || y < 0 || x + size > width || y + size > height) {
        fprintf(stderr, "patch_colour: %s is no 8-bit PPM holding %dx%d+%d+%d\n", path, size, size, x, y);
        fclose(file);
        return 1;
    }
    const long start = ftell(file);
    struct Sums sums = {0, 0, 0, 0};
    unsigned char *row = malloc((size_t)size * 3);
    int ok = row != NULL;
    for (int line = 0; ok && line < size; ++line) {
        ok = fseek(file, start + ((y + line) * width + x) * 3, SEEK_SET) == 0 &&
             fread(row, 3, (size_t)size, file) == (size_t)size;
        for (int i = 0; ok && i < size; ++i) {
            sums.red += (row[3 * i] * 255u + (unsigned)maxValue / 2) / (unsigned)maxValue;
            sums.green += (row[3 * i + 1] * 255u + (unsigned)maxValue / 2) / (unsigned)maxValue;
            sums.blue += (row[3 * i + 2] * 255u + (unsigned)maxValue / 2) / (unsigned)maxValue;
            ++sums.count;
        }
    }
    free(row);
    fclose(file);
    if (!ok) {
        fprintf(stderr, "patch_colour: %s ends early\n", path);
        return 1;
    }
    printMean(&sums);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 7 && strcmp(argv[1], "window") == 0 && atoi(argv[6]) > 0)
        return windowPatch(argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]));
    if (argc == 6 && strcmp(argv[1], "ppm") == 0 && atoi(argv[5]) > 0)
        return ppmPatch(argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    if (argc == 4 && strcmp(argv[1], "column") == 0) return windowColumn(argv[2], atoi(argv[3]));
    fprintf(stderr, "usage: %s window WINDOW-ID CLIENT-HEIGHT X Y SIZE\n"
                    "       %s ppm FILE X Y SIZE\n"
                    "       %s column WINDOW-ID X\n", argv[0], argv[0], argv[0]);
    return 2;
}
