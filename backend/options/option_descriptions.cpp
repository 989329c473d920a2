// Option description texts. Paired options carry a short text and a hint on
// which option to set first; xsane shows the short text, other front-ends
// the long one.
#include <string>

#include "backend_flags.h"
#include "device_rules.h"
#include "device_table.h"
#include "option_model.h"

namespace {

// Pairs the two pieces from which an option's help text is made. The short text can stand alone,
// while the hint is a fragment that only makes sense when appended to it. CreateOptionDescription
// fills one entry per option number and joins the pieces, and GetOptionDescriptionText picks the
// short or the joined form.
struct OptionDescription {
    const char* pszShort;
    const char* pszHint;  // null: one text only
};

// Indexed by option number. Static storage starts zeroed, so a null pszShort means
// CreateOptionDescription has not run yet; GetOptionDescriptionText relies on that.
OptionDescription tszOptionDescs[OPTION_TOTAL_NUM];
// Owns the joined texts under the same index. GetOptionDescriptionText hands out pointers into
// these strings, so they have to outlive the call that returns them.
std::string g_szLongDescs[OPTION_TOTAL_NUM];

// Hints are appended with no separator added, so each one carries its own leading space. This form
// suits short texts that already end in a full stop.
constexpr const char* kHintCustomPaper = " Before setting this option, specify Custom for --paper-size.";
constexpr const char* kHintCustomTone =
    " Before setting this option, specify Custom for --tone-adjustment.";
constexpr const char* kHintHolePunch =
    " Before setting this option, specify Yes for --hole-punch-removal.";
// Starts with a full stop because the short texts of options 31 and 32 end without one: "finer
// image" plus this hint gives "finer image. To use --bw-mode, ...". When editing a short text,
// keep its ending in step with the start of its hint, or the joined text gets a doubled or missing
// stop.
constexpr const char* kHintIqvr = ". To use --bw-mode, specify iQVR for --bw-mode in advance.";
constexpr const char* kHintJpeg = ". Before setting this option, specify Yes for --jpeg.";
constexpr const char* kHintMultifeed =
    " Before setting this option, specify Stop for --multifeed-detection.";
constexpr const char* kHintBlankPage =
    " Before setting this option, specify Yes for --blank-page-skip.";
constexpr const char* kHintImprinter =
    " Before setting this option, specify Back-side for --imprinter.";
constexpr const char* kHintMerging =
    " Before setting this option, specify Yes for --front-back-merging.";

}  // namespace

// Builds both tables from scratch and must run before the lookup can return real texts. Running it
// again reassigns the long strings, which can invalidate pointers handed out earlier.
void CreateOptionDescription() {
    // Gives each entry an empty, non-null short text first, so a number that gets no text below,
    // such as 0 or 37, yields an empty string. The null hint makes its long text empty too.
    for (OptionDescription& d : tszOptionDescs) d = {"", nullptr};
    // Neither helper checks n, so a number used here must be below OPTION_TOTAL_NUM. Using a
    // number twice silently replaces the earlier entry.
    auto one = [](int n, const char* text) { tszOptionDescs[n] = {text, nullptr}; };
    auto pair = [](int n, const char* text, const char* hint) { tszOptionDescs[n] = {text, hint}; };

    one(1, "Source, mode and resolution options");
    one(2, "Select the scan source (such as a document-feeder).");
    one(3, "Select the scan mode (e.g., lineart, monochrome, color, automatic-color-detection or "
           "multi-image-output).");
    one(4, "Set the resolution of the scanned image.");
    one(5, "Scan area and paper size options");
    one(6, "Top-left x position of scan area.");
    one(7, "Top-left y position of scan area.");
    one(8, "Bottom-right x position of scan area.");
    one(9, "Bottom-right y position of scan area.");
    pair(10, "Specify the width of the media. Required for automatic centering of sheet-fed scans.",
         kHintCustomPaper);
    pair(11, "Specify the height of the media.", kHintCustomPaper);
    one(12, "Specify the scan window geometry by specifying the paper size of the documents to be "
            "scanned.");
    one(13, "Automatic page size detection.");
    pair(14, "Specify whether to prioritize cropping speed or accuracy.",
         " Before setting this option, specify Yes for --page-auto and Black for --bgcolor.");
    pair(15, "Specify how to crop the output image.",
         " To use --bgcolor, specify Black for --bgcolor in advance.");
    // The order is reversed here: this hint asks for the option itself to be set before
    // --page-auto, whereas most hints name something to set beforehand.
    pair(16, "Remove the black marks on the edges around a scanned image resulting from document "
             "skew, by applying a color that is similar to the document color.",
         " Use --page-auto after specifying this option.");
    pair(17, "Fill the holes on the image if there are punched holes in the document.",
         " Before setting this option, specify Black for --bgcolor in advance.");
    pair(18, "Select color of filling the punched holes.", kHintHolePunch);
    pair(19, "Select mode of filling the punched holes.", kHintHolePunch);
    one(20, "Specify whether to output index tab");
    one(21, "Specify the output size margin of the image.");
    one(22, "Image modification options");
    one(23, "Adjust the color tone of the output image.");
    pair(24, "Control the brightness of the acquired image.", kHintCustomTone);
    pair(25, "Control the contrast of the acquired image.", kHintCustomTone);
    pair(26, "Adjust the density in the dark tone areas.", kHintCustomTone);
    pair(27, "Adjust the brightness in the light tone areas.", kHintCustomTone);
    pair(28, "Adjust the brightness(luminosity) in the mid-tone areas.", kHintCustomTone);
    // The hint is written in place because no other option shares it; it still needs the leading
    // full stop, as the short text has none.
    pair(29, "Select minimum-brightness to get a white point",
         ". Before setting this option, specify Threshold for --bw-mode.");
    pair(30, "Specify the processing method for binarization",
         ". Before setting this option, specify Lineart for --mode.");
    pair(31, "Adjust the sensitivity. Increase sensitivity to generate a more detailed, finer image",
         kHintIqvr);
    pair(32, "Adjust the threshold value of the background. Increase threshold to brighten the "
             "background and clear any background unevenness",
         kHintIqvr);
    pair(33, "QVR Variance", ". To use --bw-mode, specify SQVR for --bw-mode in advance.");
    one(34, "Image data is read from scanner by JPEG transfer.");
    pair(35, "Specification of the compression method of reading data", kHintJpeg);
    pair(36, "Specification of the quality level of reading data", kHintJpeg);
    // Number 37 is skipped and keeps the empty text from the reset. The numbers are table indices,
    // so closing a gap would attach the later texts to the wrong options.
    one(38, "Automatically feed");
    one(39, "Total scan page count.");
    one(40, "Total pick roller count.");
    one(41, "Total pad assy count.");
    one(42, "Total flatbed count.");
    one(43, "USB Command output.");
    one(44, "USB data output.");
    one(45, "Hardware specific options.");
    one(46, "Specify how to proceed when a multifeed is detected.");
    pair(47, "Specify the method of overlapping for multifeed detection.", kHintMultifeed);
    pair(48, "Specify the method of length for multifeed detection.", kHintMultifeed);
    // This hint involves two other options, --page-auto and --edge-repair, so it has to change if
    // the handling of either one does.
    pair(49, "Set color of background for scans.",
         " To use --page-auto, specify a value for --page-auto in advance. Before setting this "
         "option, specify No for --edge-repair.");
    one(50, "One-pass scanners use only one color during gray or binary scanning, useful for "
            "colored paper or ink");
    pair(51, "Specify an option for the sharpness of an output image.",
         " Before setting this option, specify a value for --mode.");
    one(52, "Fill in the top margin of the scanned image.");
    one(53, "Fill in the bottom margin of the scanned image.");
    one(54, "Fill in the left margin of the scanned image.");
    one(55, "Fill in the right margin of the scanned image.");
    one(56, "Specify the color to fill in.");
    pair(57, "Smoothen the background of the image, and suppresses uneven coloring and density.",
         " Before setting this option, specify Color or Gray for --mode.");
    pair(58, "Adjust the smoothness level.",
         " Before setting this option, specify Automatic or White for --color-cleanup.");
    one(59, "Time in hours until the power turn off automatically.");
    one(60, "Specify whether to stop the scan when the scanner detects a document that is "
            "unusually wraped during scanning by feeder.");
    one(61, "Specify whether to stop the scan when stapled documents are detected during document "
            "feeding.");
    one(62, "Speicify whether to have document skew automatically corrected when documents are "
            "fed.");
    one(63, "Request scanner to grab next page from ADF");
    one(64, "Time in minutes until the internal power supply switches to sleep mode");
    one(67, "Reverse image format");
    one(69, "Blank pages in the Documents can be detected and automatically deleted during "
            "scanning");
    // Options 70, 71 and 72 share one text and one hint, so an edit here changes all three.
    for (int n = 70; n <= 72; ++n) {
        pair(n, "The larger value is set, the more likely for the pages to be detected as blank.",
             kHintBlankPage);
    }
    one(73, "sRGB output.");
    one(74, "Correct the image orientation. Specify a rotating direction for an image.");
    one(75, "Use imprinter and set character string to be printed on the document.");
    pair(76, "Specify the offset position to start printing the character string in feed "
             "direction.",
         kHintImprinter);
    pair(77, "Specify the character string to print.", kHintImprinter);
    pair(78, "Specify the counter's initial value for adding numbers on character strings.",
         kHintImprinter);
    pair(79, "Specify the amount of change per scan for adding numbers on character strings.",
         kHintImprinter);
    pair(80, "Specify the character orientation and size.", kHintImprinter);
    pair(81, "Specify the print direction.", kHintImprinter);
    one(82, "Get the status of Hardware");
    one(83, "Get the status of Hardware Error");
    one(84, "Split the image horizontally in the middle.");
    one(85, "The front and back side images of a document resulting from duplex scanning are "
            "merged and saved as a single image.");
    pair(86, "Specify the position of the back side.", kHintMerging);
    pair(87, "Specify the orientation of the back side.", kHintMerging);
    // 88 is the highest number written, so OPTION_TOTAL_NUM must be at least 89.
    pair(88, "Output multiple images from one scanned image.",
         " Before setting this option, specify Multi-image-output for --mode.");

    // Has to come after the last entry: the long texts are copies, so an entry set after this loop
    // would change the short text but leave the long one stale.
    for (int n = 0; n < OPTION_TOTAL_NUM; ++n) {
        const OptionDescription& d = tszOptionDescs[n];
        // Without a hint the long text equals the short one, so the choice made at lookup matters
        // only for paired options. The null test also keeps a null pointer from being appended to
        // a string.
        g_szLongDescs[n] = d.pszHint ? std::string(d.pszShort) + d.pszHint : d.pszShort;
    }
}

// Returns a pointer that the caller must not free. It points at a literal or into g_szLongDescs,
// and in the latter case holds only until the tables are rebuilt. The result is never null.
const char* GetOptionDescriptionText(int option) {
    // Negative and too large numbers get an empty text instead of reading outside the tables.
    if (option < 0 || option >= OPTION_TOTAL_NUM) return "";
    const OptionDescription& d = tszOptionDescs[option];
    // Reached when the tables have not been built yet; after the build no short text is null.
    if (d.pszShort == nullptr) return "";
    // Starting point for the choice. The device checks below can only switch it to true, so xsane
    // gets the short text whatever the device.
    bool useShort = g_bIsXsane != 0;
    // For these device types the cropping hint is dropped for other front-ends as well. The list
    // holds pairs of first and last type: {47, 49} takes in 48, and {44, 44} names a single type.
    if (option == OPTION_QOR_CROPPING &&
        DevTypeIn(g_iDevType, {{44, 44}, {47, 49}, {51, 51}, {69, 75}, {84, 84}, {88, 88},
                               {1002, 1003}, {1005, 1006}}))
        useShort = true;
    // The same exception for hole punch removal, with its own device list. Type 86, for example,
    // falls in {85, 89} and gets the text without the hint, yet still gets the cropping hint
    // because the list above does not include it.
    if (option == OPTION_HOLE_PUNCH_REMOVE &&
        DevTypeIn(g_iDevType, {{32, 32}, {85, 89}, {1007, 1007}}))
        useShort = true;
    return useShort ? d.pszShort : g_szLongDescs[option].c_str();
}
