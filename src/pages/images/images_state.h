#pragma once

#include <QObject>
#include <QSize>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "images_controller.h"
#include "utils/components.h"

namespace delivery {

class ImageList;
class PictureView;
namespace shell {
struct AppEnv;
}

// The data of one images page, what the page does with it and the builders of its image list and
// chosen image. Every change is stored first and then announced with changed().
class ImagesState final : public QObject {
    Q_OBJECT
public:
    explicit ImagesState(shell::AppEnv& env, QObject* parent = nullptr);

    // The server's image file names, in the order of its last reply.
    const std::vector<std::string>& images() const { return images_; }
    // The image file last chosen in the open-file dialog (a full path).
    const std::optional<QString>& imageFile() const { return imageFile_; }
    // How many choices were completed: each one is read from the file anew, also when it names
    // the same path as the one before (the file may have changed).
    int choicesMade() const { return choicesMade_; }
    const Components& components() const { return components_; }

    // Where the picture of a file name is fetched: image base URL, "/", the name as it is.
    std::string imageUrl(const std::string& name) const;

    // Each of these starts its work and returns at once.
    // Loads the list (once, after the first frame) and writes it as a trace line.
    void getImages();
    // Asks the server to delete one file and shows the list it answers with; does nothing for
    // a name that the last reply the server accepted did not hold.
    void delFoto(std::string name);
    // Asks the user for an image file; a cancelled dialog changes nothing.
    void pickImage();
    // Sends `imageFile`; does nothing when none was chosen.
    void uploadImage();

    // Builds the list of rows over `images`: each row the picture of its file and the button that
    // deletes it.
    ImageList* imagem();
    // Builds the view of the chosen image, empty until a file is chosen.
    PictureView* chosenImage() const;
    // What the chosen image is decoded for when the visible page is `page`: no larger than the
    // page can ever show it on any screen.
    static QSize chosenImageBox(QSize page);

    static constexpr QSize kPictureBox{1000, 150};

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> loadImages();
    QCoro::Task<> deleteImage(std::string name);
    QCoro::Task<> chooseImage();
    QCoro::Task<> sendImage();

    shell::AppEnv& env_;
    ImagesController controller_;
    std::vector<std::string> images_;
    Components components_;
    std::optional<QString> imageFile_;
    int choicesMade_ = 0;
};

}  // namespace delivery
