#pragma once
// Passes the presenter between screens that are handed it after start-up;
// the central object owns the presenter, the holder only points at it.
class PresentationModel;

class PresentationModelHolder {
 public:
  PresentationModelHolder() = default;
  void setPresentationModel(PresentationModel* model) { m_presentation_model = model; }
  PresentationModel* getPresentationModel() const { return m_presentation_model; }

 private:
  PresentationModel* m_presentation_model = nullptr;
};
