#pragma once

#include <QObject>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "images_controller.h"
#include "utils/components.h"
#include "utils/shell/page_context.h"
#include "utils/shell/page_frame.h"

namespace delivery {

class ImageList;
class PictureView;

// The data of one images page and what the page does with it. Every change is stored first
// and then announced with changed(), on which the page rebuilds.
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

    // Builds the list of rows from `images`.
    ImageList* imagem();
    // Builds the chosen image, read from `imageFile` (which must be set): at its natural size,
    // scaled down only to fit `page`, the visible part of the page.
    PictureView* chosenImage(QSize page) const;

    // Loads the list once after the first frame and writes it as a trace line.
    QCoro::Task<> getImages();
    // Asks the server to delete one file and shows the list it answers with.
    QCoro::Task<> delFoto(std::string name);
    QCoro::Task<> pickImage();
    // Sends `imageFile`; does nothing when none was chosen.
    QCoro::Task<> uploadImage();

    // Where the picture of a file name is fetched: image base URL, "/", the name as it is.
    std::string imageUrl(const std::string& name) const;

    static constexpr QSize kPictureBox{1000, 150};

Q_SIGNALS:
    void changed();

private:
    shell::AppEnv& env_;
    ImagesController controller_;
    std::vector<std::string> images_;
    Components components_;
    std::optional<QString> imageFile_;
    int choicesMade_ = 0;
};

// The page of the route "images", the one the application opens with: the server's images
// with their pictures and delete buttons, then the chosen local image and the buttons that
// choose and upload it.
class Images final : public shell::PageFrame {
    Q_OBJECT
public:
    explicit Images(const shell::PageContext& context, QWidget* parent = nullptr);

    ImagesState* state() const { return state_; }
    // The part of the page that shows: the room the chosen image may take.
    QSize visiblePage() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void releaseFarPictures();

    ImagesState* state_;
    // Lets go of far pictures a moment after the list was scrolled.
    QTimer releaseTimer_;
    ImageList* list_ = nullptr;
    QWidget* chosenSlot_ = nullptr;
    PictureView* chosen_ = nullptr;
    int shownChoice_ = 0;
};

}  // namespace delivery
