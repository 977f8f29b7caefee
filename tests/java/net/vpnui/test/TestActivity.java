package net.vpnui.test;

import java.util.Arrays;
import net.vpnui.player.HostMessages;

/**
 * Stands in for the host activity: declares each host method with exactly the parameter lists the front end
 * calls, and reports every call it receives as the host message "Received" whose payload spells the call.
 * A text is written as "text"/UTF-16 length/code points, so a wrongly converted text shows.
 */
public class TestActivity {
  private static final String RECEIVER = "AndroidHelper";

  private static String text(String value) {
    if (value == null) {
      return "null";
    }
    return "\"" + value + "\"/" + value.length() + "/" + value.codePointCount(0, value.length());
  }

  private static void received(String call) {
    HostMessages.send(RECEIVER, "Received", call);
  }

  public void connectVpn(String data) { received("connectVpn(" + text(data) + ")"); }

  public void connectVpn() { received("connectVpn()"); }

  public void disconnectVpn() { received("disconnectVpn()"); }

  public void showIntAd(String placement) { received("showIntAd(" + text(placement) + ")"); }

  public void showBannerAd(int position) { received("showBannerAd(" + position + ")"); }

  public void showRwAd(String para) { received("showRwAd(" + text(para) + ")"); }

  public void showRwAd() { received("showRwAd()"); }

  public void showSplash(String para) { received("showSplash(" + text(para) + ")"); }

  public void showSplash() { received("showSplash()"); }

  public void hideBanner(String para) { received("hideBanner(" + text(para) + ")"); }

  public void hideBanner() { received("hideBanner()"); }

  public void feedback() { received("feedback()"); }

  public void share() { received("share()"); }

  public void term() { received("term()"); }

  public void UMOnEvent(String para) { received("UMOnEvent(" + text(para) + ")"); }

  public void UMOnEvent(String para, String parb) {
    received("UMOnEvent(" + text(para) + "," + text(parb) + ")");
  }

  public void SDKInfo() { received("SDKInfo()"); }

  public void StartShock(long[] pattern, int repeat) {
    received("StartShock(" + Arrays.toString(pattern) + "," + repeat + ")");
  }

  /** A method reached through the end-mission form, which sends a text, a boolean and a text. */
  public void endMission(String para, boolean isWin, String failPara) {
    received("endMission(" + text(para) + "," + isWin + "," + text(failPara) + ")");
  }

  /** A host method that fails. */
  public void explode(String why) {
    throw new IllegalStateException("boom: " + why);
  }

  /**
   * Sends {@code count} messages "Threaded" (payloads 0, 1, ...) from a thread of its own, with a message
   * for another object and messages with null parts among them, and "ThreadDone" last.
   */
  public void sendFromThread(int count) {
    Thread sender = new Thread(() -> {
      for (int i = 0; i < count; ++i) {
        HostMessages.send(RECEIVER, "Threaded", Integer.toString(i));
        if (i == 0) {
          HostMessages.send("Elsewhere", "Stray", "x");
          HostMessages.send(RECEIVER, "NullPayload", null);
          HostMessages.send(null, "Lost", "x");
        }
      }
      HostMessages.send(RECEIVER, "ThreadDone", "");
    });
    sender.setDaemon(true);
    sender.start();
  }
}
