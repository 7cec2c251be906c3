/*
 * Marks eleven temperatures as not received and clears one status bit; it takes no lock, so
 * callers sharing the plant hold plantLock.
 */
#include "runtime/PlantState.h"

#include <initializer_list>

namespace runtime {

void resetPlantReadings(PlantState& plant) {
    for (std::int32_t* t : {&plant.roomTemp, &plant.outdoorTemp, &plant.waterTemp, &plant.returnTemp,
                            &plant.fluegasTemp, &plant.heatingTemp, &plant.dhwTemp, &plant.valve1WaterTemp,
                            &plant.valveAirTemp, &plant.valve2WaterTemp, &plant.coldJunctionTemp})
        *t = kTempNotReceived;
    // The other seven bits keep their values.
    plant.boardStatus = static_cast<std::uint8_t>(plant.boardStatus & ~kStatusHopperOpen);
}

} // namespace runtime
