/*
 * Converts one picture to a compressed DDS, or to a TGA or PNG of low depth. The options lead to
 * convert, which loads the input, stops early when the output is recent, and otherwise folds in
 * the user colour, halves the picture and saves it. Each step returns false after saying why on
 * standard error, and that ends the chain with a failing exit code.
 */
#include "3d/image_lib/picture_files.h"
#include "earlier_output.h"
#include "options.h"
#include "retouch.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/runtime/program.h"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

using namespace KVMISC;

namespace
{

bool applyUserColor(const std::string &path, CBitmap &picture)
{
    // The user colour is optional: without the file the picture stays as it is and the run goes
    // on.
    if (!CFile::pathExists(path))
        return true;

    CIFile file;
    CBitmap userColor;
    if (!loadInputPicture(path, file, userColor))
        return false;
    // The fold pairs the pixels of the two pictures by position, so the sizes have to agree.
    if (userColor.getWidth() != picture.getWidth() || userColor.getHeight() != picture.getHeight())
    {
        std::cerr << "User color file " << path << " does not have the size of its picture\n";
        return false;
    }
    foldUserColor(picture, userColor);
    return true;
}

bool reduce(const COptions &options, CBitmap &picture)
{
    for (uint32 done = 0; done < options.Halvings; ++done)
        dividSize(picture);
    // Each halving rounds down, so a side of 4 goes 2, 1, 0 and is gone after -r3.
    if (picture.getSize() == 0)
        std::cerr << "Nothing is left of " << options.Input << " after -r" << options.Halvings << '\n';
    return picture.getSize() > 0;
}

bool save(const COptions &options, const CAlgorithm &algorithm, CBitmap picture)
{
    if (algorithm.Container == CAlgorithm::DDS)
    {
        std::cout << "compressing (" << algorithm.Name << ") " << options.Input << " to " << options.Output
                  << std::endl;
        return saveOutputPicture(options.Output,
                                 [&](IStream &stream)
                                 {
                                     // The picture can be moved out because saveOutputPicture
                                     // calls the function at most once.
                                     CDxtcEncoder::writeDds(std::move(picture), options.MipMaps, algorithm.Encoding,
                                                            stream);
                                     return true;
                                 });
    }

    // The picture is RGBA up to here, and a depth of 8 has room for one channel only.
    if (algorithm.Depth == 8)
        picture.convertToType(CBitmap::Luminance);
    return saveOutputPicture(options.Output,
                             [&](IStream &stream)
                             {
                                 return algorithm.Container == CAlgorithm::TGA
                                            ? picture.writeTGA(stream, algorithm.Depth)
                                            : picture.writePNG(stream, algorithm.Depth);
                             });
}

/// The picture and its user colour are read again by the next run, and an output written over them would lose them.
bool namesAnInput(const COptions &options)
{
    for (const std::string &input : {options.Input, options.getUserColorPath()})
        if (CFile::wouldReplace(options.Output, input))
        {
            std::cerr << "Can't open output file " << options.Output << " : it is the input "
                      << CFile::findOnDisk(input).value_or(input) << '\n';
            return true;
        }
    return false;
}

bool convert(const COptions &options)
{
    // Comes before anything is opened or written, so a refused run leaves all files untouched.
    if (namesAnInput(options))
        return false;

    // Without -a the algorithm of the existing output is kept. It stays null when there is no such
    // DDS, and is then chosen from the depth of the input.
    const CAlgorithm *algorithm = options.Algorithm ? options.Algorithm : readDdsAlgorithm(options.Output);

    // An output without alpha would show a grey picture that was loaded as alpha all white.
    CBitmap picture;
    picture.setLoadGreyAsAlpha(!algorithm || algorithm->storesAlpha());
    CIFile input;
    const uint8 depth = loadInputPicture(options.Input, input, picture);
    if (depth == 0)
        return false;
    // The output is written later, so the input is not held open until then.
    input.close();

    if (isOutputUpToDate(options.Input, options.Output, algorithm, options.MipMaps))
    {
        std::cout << options.Output << " : a recent dds file already exists\n";
        return true;
    }
    // Only a depth of 24 gives DXTC1. Any other, such as 32 or 8, gives DXTC5, which has room for
    // alpha.
    if (!algorithm)
        algorithm = CAlgorithm::forFormat(depth == 24 ? CBitmap::DXTC1 : CBitmap::DXTC5);

    // The user colour has to be folded in at full size, before the halvings, or the sizes would no
    // longer match.
    return applyUserColor(options.getUserColorPath(), picture) && reduce(options, picture) &&
           save(options, *algorithm, std::move(picture));
}

int run(const std::vector<std::string> &arguments)
{
    if (arguments.empty() || asksForHelp(arguments))
    {
        printHelp();
        return EXIT_SUCCESS;
    }
    const std::optional<COptions> options = parseOptions(arguments);
    // A user colour picture given as the input counts as success with nothing written; it is read
    // along with the picture it belongs to.
    return options && (options->isUserColorPicture() || convert(*options)) ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace

int main(int argc, char **argv)
{
    return runProgram(argc, argv, run);
}
