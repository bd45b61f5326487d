#pragma once
// Pages shown one at a time and turned by horizontal swipes; the data
// source gives the neighbours of a page.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/ui/GestureRecognizer.h"
#include "Platform/ui/ViewController.h"

namespace ui {

class PageViewController;

enum class PageViewControllerNavigationDirection { Forward, Reverse };

class PageViewControllerDataSource {
 public:
  virtual ~PageViewControllerDataSource() = default;
  virtual std::shared_ptr<ViewController> pageViewController_viewControllerBeforeViewController(PageViewController&,
                                                                                               ViewController&) = 0;
  virtual std::shared_ptr<ViewController> pageViewController_viewControllerAfterViewController(PageViewController&,
                                                                                              ViewController&) = 0;
  // Both answered: the controller shows its own page indicator.
  virtual std::optional<int> presentationCountForPageViewController(PageViewController&) { return std::nullopt; }
  virtual std::optional<int> presentationIndexForPageViewController(PageViewController&) { return std::nullopt; }
};

class PageViewControllerDelegate {
 public:
  virtual ~PageViewControllerDelegate() = default;
  virtual void pageViewController_willTransitionToViewControllers(
      PageViewController&, const std::vector<std::shared_ptr<ViewController>>& pending) {
    (void)pending;
  }
  virtual void pageViewController_didFinishAnimating(PageViewController&, bool finished,
                                                     const std::vector<std::shared_ptr<ViewController>>& previous,
                                                     bool completed) {
    (void)finished, (void)previous, (void)completed;
  }
};

class PageViewController : public ViewController {
 public:
  PageViewController();

  std::shared_ptr<PageViewControllerDataSource> dataSource() const { return m_data_source.lock(); }
  void setDataSource(std::weak_ptr<PageViewControllerDataSource> d) { m_data_source = std::move(d); }
  std::shared_ptr<PageViewControllerDelegate> delegate() const { return m_delegate.lock(); }
  void setDelegate(std::weak_ptr<PageViewControllerDelegate> d) { m_delegate = std::move(d); }

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_pages; }
  // Shows the page at once (no delegate calls, as from code).
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> pages,
                          PageViewControllerNavigationDirection direction, bool animated,
                          std::function<void(bool)> completion = {});

  // The built-in indicator, when the data source answers both presentation calls.
  std::optional<int> presentationCount() const { return m_count; }
  std::optional<int> presentationIndex() const { return m_index; }

  // A swipe travelling this share of the width (or fast enough) turns the page.
  static constexpr double turnFraction = 1.0 / 3.0;
  static constexpr double turnVelocity = 300;

  const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return m_pan; }

  void loadView() override;

 private:
  void handlePan(GestureRecognizer& g);
  void show(std::shared_ptr<ViewController> page);
  void refreshIndicator();

  std::weak_ptr<PageViewControllerDataSource> m_data_source;
  std::weak_ptr<PageViewControllerDelegate> m_delegate;
  std::vector<std::shared_ptr<ViewController>> m_pages;
  std::shared_ptr<PanGestureRecognizer> m_pan;
  std::shared_ptr<ViewController> m_pending;
  bool m_pending_forward = true;
  std::optional<int> m_count;
  std::optional<int> m_index;
};

}  // namespace ui
