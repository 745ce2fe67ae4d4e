// Prints the name of each kind of image file that the table of formats says
// this program reads itself, one a line, for image_test.sh: the formats it
// saves into on Windows, the others it must refuse.
#include "image_formats.h"

#include <cstdio>

int main() {
    for (const quorbin::TImageFileKind& kind : quorbin::ImageFileKinds())
        if (kind.OwnReader)
            std::printf("%.*s\n", static_cast<int>(kind.Name.size()), kind.Name.data());
    return 0;
}
