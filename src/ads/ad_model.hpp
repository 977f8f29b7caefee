// The ad facade's advert state record: three flags that nothing reads or writes yet and the SDK
// information text the host last reported.
#pragma once

#include <string>
#include <utility>

class AdModel {
 public:
  bool IsRedEnvelope() const { return m_IsRedEnvelope; }
  void IsRedEnvelope(bool value) { m_IsRedEnvelope = value; }
  bool IsChannel() const { return m_IsChannel; }
  void IsChannel(bool value) { m_IsChannel = value; }
  bool IsLoad() const { return m_IsLoad; }
  void IsLoad(bool value) { m_IsLoad = value; }
  /// The host's SDK information text, stored and passed on unread; empty until the host reports one.
  const std::string& SDKInfo() const { return m_SDKInfo; }
  void SDKInfo(std::string value) { m_SDKInfo = std::move(value); }

 private:
  bool m_IsRedEnvelope = false;
  bool m_IsChannel = false;
  bool m_IsLoad = false;
  std::string m_SDKInfo;
};
